// Front end of the driver data compiler: character classes, the statement reader, the value scanners,
// the keyword table with its dispatch, the parse loop and the FileVersion probe.
#include <atomic>
#include <cstring>
#include <new>

#include "driverdata/dfc_internal.h"
#include "kvplat/heap.h"

namespace dfc {

namespace {
constexpr uint8_t ClassOf(int c) {
  uint8_t k = 0;
  const char* delim = "\t\n\r \"#$%&'()*,./:;<=>?{}|";
  for (const char* p = delim; *p; ++p)
    if (*p == c) k |= CC_DELIMITER;
  bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  bool digit = c >= '0' && c <= '9';
  if (c == '/' || digit || c == '@' || letter || c == '[' || c == '\\' || c == ']' || c == '^' || c == '_' ||
      c == '`')
    k |= CC_KEYWORD;
  if (c >= 0x21 && c <= 0x7E && c != '/' && c != ':') k |= CC_OPTION;
  if (c == '\t' || (c >= 0x20 && c <= 0x7E && c != ':')) k |= CC_PRINTABLE;
  if (c == ' ' || c == '\t') k |= CC_BLANK;
  if (c == '\n' || c == '\r') k |= CC_LINE_END;
  if ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) k |= CC_HEX_LETTER;
  if (digit) k |= CC_DIGIT;
  return k;
}
struct ClassTable {
  uint8_t v[256];
  constexpr ClassTable() : v() {
    for (int i = 0; i < 256; ++i) v[i] = ClassOf(i);
  }
};
constexpr ClassTable kClasses;
static_assert(kClasses.v[0x7F] == 0 && kClasses.v[0x80] == 0 && kClasses.v[0x0B] == 0);
static_assert(kClasses.v[uint8_t('/')] == (CC_DELIMITER | CC_KEYWORD | CC_PRINTABLE));
static_assert(kClasses.v[uint8_t(':')] == CC_DELIMITER);
}  // namespace

const uint8_t CHAR_CLASS_TABLE[256] = {
#define R(i) kClasses.v[i]
#define R8(i) R(i), R(i + 1), R(i + 2), R(i + 3), R(i + 4), R(i + 5), R(i + 6), R(i + 7)
#define R64(i) R8(i), R8(i + 8), R8(i + 16), R8(i + 24), R8(i + 32), R8(i + 40), R8(i + 48), R8(i + 56)
    R64(0), R64(64), R64(128), R64(192)
#undef R64
#undef R8
#undef R
};

// ---- arena ---------------------------------------------------------------------------------------------
namespace {
constexpr size_t kChunkBytes = kArenaChunkBytes;
// One standard chunk kept from the last compilation for the next one, zero-filled. Without it every
// compilation gave its chunks back to the allocator, which then trimmed the heap and grew it again on the
// next compilation; on a busy machine that trimming cost more than the compilation itself.
std::atomic<void*> g_spareChunk{nullptr};
// A module holding its own copy of the compiler gives its kept chunk back when it is unloaded.
struct SpareChunkRelease {
  ~SpareChunkRelease() {
    if (void* c = g_spareChunk.exchange(nullptr)) GlobalFree(c);
  }
} g_spareChunkRelease;
}  // namespace

Arena::~Arena() {
  for (bool newest = true; head_; newest = false) {
    Chunk* p = head_->prev;
    uint8_t* data = reinterpret_cast<uint8_t*>(head_) + sizeof(Chunk);
    size_t used = newest ? size_t(cur_ - data) : head_->size - sizeof(Chunk);
    void* none = nullptr;
    // Only the chunk that is kept is zero-filled again: the others go back to the heap as they are.
    if (head_->size == kChunkBytes && !g_spareChunk.load(std::memory_order_relaxed)) {
      std::memset(data, 0, used);
      if (g_spareChunk.compare_exchange_strong(none, head_)) {
        head_ = p;
        continue;
      }
    }
    GlobalFree(head_);
    head_ = p;
  }
}

void* Arena::Alloc(size_t bytes) {
  bytes = (bytes + 7) & ~size_t(7);
  if (bytes == 0) bytes = 8;
  if (bytes > left_) {
    size_t want = sizeof(Chunk) + bytes;
    if (want < kChunkBytes) want = kChunkBytes;
    Chunk* c = want == kChunkBytes ? static_cast<Chunk*>(g_spareChunk.exchange(nullptr)) : nullptr;
    if (!c) c = static_cast<Chunk*>(GlobalAlloc(GPTR, want));
    if (!c) {
      failed_ = true;
      return nullptr;
    }
    c->prev = head_;
    c->size = want;
    head_ = c;
    cur_ = reinterpret_cast<uint8_t*>(c) + sizeof(Chunk);
    left_ = want - sizeof(Chunk);
  }
  void* p = cur_;
  cur_ += bytes;
  left_ -= bytes;
  return p;
}

char* Arena::Dup(const char* s, size_t n) {
  char* p = static_cast<char*>(Alloc(n + 1));
  if (p && n) std::memcpy(p, s, n);
  return p;
}

WCHAR* Arena::DupWide(const WCHAR* s, size_t n) {
  auto* p = static_cast<WCHAR*>(Alloc((n + 1) * sizeof(WCHAR)));
  if (p && n) std::memcpy(p, s, n * sizeof(WCHAR));
  return p;
}

// ---- token buffers ------------------------------------------------------------------------------------
bool TOKEN_BUFFER::Init() {
  limit = 1024;
  length = pos = 0;
  bytes = static_cast<char*>(GlobalAlloc(GPTR, limit + 1));
  return bytes != nullptr;
}

void TOKEN_BUFFER::Free() {
  if (bytes) GlobalFree(bytes);
  bytes = nullptr;
  limit = length = pos = 0;
}

bool TOKEN_BUFFER::Grow(size_t atLeast) {
  // Grow by 1024 bytes at least, and by half the size for long values, so that a value of any length
  // is read in time linear in its size.
  uint64_t newLimit = limit;
  while (newLimit - length < atLeast) {
    uint64_t grow = newLimit / 2 > 1024 ? (newLimit / 2 + 1023) / 1024 * 1024 : 1024;
    newLimit += grow;
    if (newLimit > 0x7FFFFFF0u) return false;
  }
  char* nb = static_cast<char*>(GlobalAlloc(GPTR, size_t(newLimit) + 1));
  if (!nb) return false;
  std::memcpy(nb, bytes, length);
  GlobalFree(bytes);
  bytes = nb;
  limit = uint32_t(newLimit);
  return true;
}

// ---- statement reader ------------------------------------------------------------------------------------
namespace {
// c, the byte just read, starts a run of bytes that `in` accepts: appends the whole run at once and reads
// the byte after it into c. kReadOk, kReadEof when the file ends with the run, kReadNoMemory.
template <class Run>
[[gnu::always_inline]] inline int TakeRun(TOKEN_BUFFER& tok, DATA_FILE_READER& r, uint8_t& c, Run run) {
  const uint8_t* start = r.cursor - 1;
  const uint8_t* end = r.cursor + r.remaining;
  const uint8_t* p = SpanRun(r.cursor, end, run);
  if (!tok.AppendSpanFrom(start, size_t(p - start), size_t(end - start))) return kReadNoMemory;
  r.remaining -= uint64_t(p - r.cursor);
  r.cursor = p;
  return r.Get(&c) ? kReadOk : kReadEof;
}
// Reads up to and including the next line end into c; false when the file ends first. Comment lines
// make up a good part of a data file, so the line end is found by memchr rather than byte by byte.
bool SkipToLineEnd(DATA_FILE_READER& r, uint8_t* c) {
  const size_t n = size_t(r.remaining);
  const void* nl = std::memchr(r.cursor, '\n', n);
  const size_t upTo = nl ? size_t(static_cast<const uint8_t*>(nl) - r.cursor) : n;
  const void* cr = std::memchr(r.cursor, '\r', upTo);
  const void* end = cr ? cr : nl;
  if (!end) {
    r.cursor += n;
    r.remaining = 0;
    return false;
  }
  const size_t used = size_t(static_cast<const uint8_t*>(end) - r.cursor) + 1;
  *c = *static_cast<const uint8_t*>(end);
  r.cursor += used;
  r.remaining -= used;
  return true;
}
}  // namespace

// Reads one statement into the tokens: 0 complete, 1 end of file before a statement was complete,
// 3 malformed (reading resumes after the byte where the error was found), 4 out of memory.
int DfcReadStatement(STATEMENT_TOKENS& t, DATA_FILE_READER& r) {
  t.keyword.Clear();
  t.option.Clear();
  t.option2.Clear();
  t.value.Clear();
  uint8_t c;
  // Find a statement: '*' in the first column, not a comment.
  for (;;) {
    if (!r.Get(&c)) return kReadEof;
    if (Is(c, CC_LINE_END)) continue;
    if (c == '*') {
      if (!r.Get(&c)) return kReadEof;
      if (c != '%') break;
    }
    // Skip the rest of the line.
    if (!Is(c, CC_LINE_END) && !SkipToLineEnd(r, &c)) return kReadEof;
  }
  if (!Is(c, CC_KEYWORD)) return kReadMalformed;
  if (int res = TakeRun(t.keyword, r, c, KeywordRun{}); res != kReadOk) return res;
  if (Is(c, CC_LINE_END)) return kReadOk;

  // The helpers are inlined: each runs a few times per statement, and a call each cost more than its work.
  auto skipBlanks = [&]() __attribute__((always_inline)) -> bool {
    while (Is(c, CC_BLANK))
      if (!r.Get(&c)) return false;
    return true;
  };
  auto readWord = [&](TOKEN_BUFFER& tok) __attribute__((always_inline)) -> int {
    if (!Is(c, CC_OPTION)) return kReadMalformed;
    return TakeRun(tok, r, c, OptionRun{});
  };
  if (!skipBlanks()) return kReadEof;
  if (c != ':') {
    int res = readWord(t.option);
    if (res != kReadOk) return res;
    if (!skipBlanks()) return kReadEof;
    if (c != ':') {
      res = readWord(t.option2);
      if (res != kReadOk) return res;
      if (!skipBlanks()) return kReadEof;
      if (c != ':') return kReadMalformed;
    }
  }
  // c is the colon; the value starts at the first non-blank byte after it.
  do {
    if (!r.Get(&c)) return kReadEof;
  } while (Is(c, CC_BLANK));

  // The value is every byte from here up to the line end that closes it (outside quotes, parentheses and
  // braces): it is scanned in place and taken into the token with one copy. Whatever way the scan ends,
  // the token holds the bytes before the one the scan stopped at, as it did when bytes were taken singly.
  const uint8_t* const from = r.cursor - 1;
  const uint8_t* const end = r.cursor + r.remaining;
  // The scan ends at one of its stops: the bytes before upTo go into the token, reading resumes at resume.
  struct Stop {
    const uint8_t* upTo;
    const uint8_t* resume;
    int res;
  };
  const bool* plain = r.plainRun;
  bool quoted = false;
  uint32_t parens = 0, braces = 0;
  auto scan = [&]() -> Stop {
    for (const uint8_t* p = from;;) {
      // p < end: *p is the byte under scan.
      const uint8_t b = *p;
      if (!quoted && parens == 0 && braces == 0 && Is(b, CC_LINE_END)) return Stop{p, p + 1, kReadOk};
      if (plain[b]) {
        p = r.SpanPlain(p + 1, end);
        if (p == end) return Stop{end, end, kReadEof};
        continue;
      }
      if (r.lead ? r.lead[b] : DfcIsLeadByte(b)) {
        // A lead byte takes the byte after it, whatever that is.
        if (end - p <= 2) return Stop{end, end, kReadEof};
        p += 2;
        continue;
      }
      switch (b) {
        case '"':
          quoted = !quoted;
          break;
        case '(':
          if (quoted) return Stop{p, p + 1, kReadMalformed};
          ++parens;
          break;
        case ')':
          if (quoted || parens == 0) return Stop{p, p + 1, kReadMalformed};
          --parens;
          break;
        case '{':
          if (quoted || parens) return Stop{p, p + 1, kReadMalformed};
          ++braces;
          break;
        case '}':
          if (quoted || parens || braces == 0) return Stop{p, p + 1, kReadMalformed};
          --braces;
          break;
        case '%':
          // Inside quotes the byte after '%' is taken as it is, but a line end cannot be escaped.
          if (quoted) {
            if (end - p <= 1) return Stop{end, end, kReadEof};
            ++p;
            if (Is(*p, CC_LINE_END)) return Stop{p, p + 1, kReadMalformed};
          }
          break;
        default:
          break;
      }
      if (end - p <= 1) return Stop{end, end, kReadEof};
      ++p;
    }
  };
  const Stop stop = scan();
  if (!t.value.AppendSpanFrom(from, size_t(stop.upTo - from), size_t(end - from))) return kReadNoMemory;
  r.remaining -= uint64_t(stop.resume - r.cursor);
  r.cursor = stop.resume;
  return stop.res;
}

// ---- value scanners ------------------------------------------------------------------------------------
char* DfcNextWord(TOKEN_BUFFER& t, int* ended) {
  DfcSkipBlanksAndLineEnds(t);
  if (ended) *ended = 0;
  if (t.pos >= t.length) return nullptr;
  if (t.bytes[t.pos] == '*') ++t.pos;
  char* word = t.bytes + t.pos;
  const uint8_t* u = reinterpret_cast<const uint8_t*>(t.bytes);
  t.pos = uint32_t(SpanRun(u + t.pos, u + t.length, WordRun{}) - u);
  if (t.pos < t.length) {
    if (ended) *ended = uint8_t(t.bytes[t.pos]);
    t.bytes[t.pos] = 0;
    ++t.pos;
  }
  return word;
}

int32_t DfcNextNumber(TOKEN_BUFFER& t, int* after) {
  DfcSkipBlanksAndLineEnds(t);
  if (t.pos >= t.length) {
    if (after) *after = 0;
    return 0;
  }
  bool neg = false;
  if (t.bytes[t.pos] == '-') {
    neg = true;
    ++t.pos;
  }
  uint32_t v = 0;
  while (t.pos < t.length && Is(uint8_t(t.bytes[t.pos]), CC_DIGIT)) v = v * 10 + uint32_t(t.bytes[t.pos++] - '0');
  if (after) *after = DfcPeek(t);
  return int32_t(neg ? 0u - v : v);
}

bool DfcSkipPast(TOKEN_BUFFER& t, char c) {
  while (t.pos < t.length) {
    if (t.bytes[t.pos++] == c) return true;
  }
  return false;
}

namespace {
// Bytes a quoted string keeps as they are outside a hex run: not the closing quote, a line end, the
// start of a hex run or an escape. Command texts are mostly such runs: they are passed over sixteen
// bytes at once.
struct QuotedPlainTable {
  bool v[256];
  constexpr QuotedPlainTable() : v() {
    for (int i = 0; i < 256; ++i) v[i] = i != '"' && i != '\n' && i != '\r' && i != '<' && i != '%';
  }
};
constexpr QuotedPlainTable kQuotedPlain;
// The value of each hex digit in a hex run, kHexRunEnd for the '>' that ends the run, -1 for other bytes.
constexpr int kHexRunEnd = -2;
struct HexDigitTable {
  int8_t v[256];
  constexpr HexDigitTable() : v() {
    for (int i = 0; i < 256; ++i)
      v[i] = int8_t(i >= '0' && i <= '9'   ? i - '0'
                    : i >= 'a' && i <= 'f' ? i - 'a' + 10
                    : i >= 'A' && i <= 'F' ? i - 'A' + 10
                    : i == '>'             ? kHexRunEnd
                                           : -1);
  }
};
constexpr HexDigitTable kHexDigitValue;
struct QuotedPlainRun {
  bool operator()(uint8_t b) const { return kQuotedPlain.v[b]; }
  Bytes16 operator()(Bytes16 v) const {
    const Bytes16 stop = Bytes16(v == Splat16('"')) | Bytes16(v == Splat16('\n')) | Bytes16(v == Splat16('\r')) |
                         Bytes16(v == Splat16('<')) | Bytes16(v == Splat16('%'));
    return Bytes16(~stop);
  }
};

// Decodes the quoted string at the scan position in place. Returns the start of the decoded bytes and
// their count; false when there is no double quote.
bool DecodeQuoted(TOKEN_BUFFER& t, char** start, uint32_t* n, int* after) {
  *after = 0;
  // Most strings open right at the scan position.
  const void* quote = t.pos >= t.length      ? nullptr
                      : t.bytes[t.pos] == '"' ? t.bytes + t.pos
                                              : std::memchr(t.bytes + t.pos, '"', t.length - t.pos);
  if (!quote) {
    t.pos = t.length;
    return false;
  }
  const uint32_t q = uint32_t(static_cast<const char*>(quote) - t.bytes);
  char* const bytes = t.bytes;
  const uint8_t* u = reinterpret_cast<const uint8_t*>(bytes);
  uint32_t r = q + 1, w = q + 1;
  while (r < t.length && bytes[r] != '"') {
    const uint8_t c = u[r];
    if (kQuotedPlain.v[c]) {
      // A run of bytes kept as they are moves at once (not at all while nothing was dropped before it).
      uint32_t from = r;
      r = uint32_t(SpanRun(u + r + 1, u + t.length, QuotedPlainRun{}) - u);
      if (w != from) std::memmove(bytes + w, bytes + from, r - from);
      w += r - from;
      continue;
    }
    if (c == '<') {
      // A hex run, decoded in a loop of its own: each pair of hex digits gives a byte, '>' ends the run, the
      // closing quote the string, and any other byte (a line end, an unpaired digit) is dropped.
      for (++r; r < t.length && bytes[r] != '"';) {
        const int high = kHexDigitValue.v[u[r]];
        if (high == kHexRunEnd) {
          ++r;
          break;
        }
        const int low = r + 1 < t.length ? kHexDigitValue.v[u[r + 1]] : -1;
        if (high >= 0 && low >= 0) {
          bytes[w++] = char(high * 16 + low);
          r += 2;
        } else {
          ++r;
        }
      }
    } else if (Is(c, CC_LINE_END)) {
      ++r;
    } else if (c == '%' && r + 1 < t.length) {
      bytes[w++] = bytes[r + 1];
      r += 2;
    } else {
      bytes[w++] = char(c);
      ++r;
    }
  }
  if (r < t.length) ++r;  // the closing quote
  t.pos = r;
  *after = DfcPeek(t);
  *start = t.bytes + q + 1;
  *n = w - (q + 1);
  return true;
}
}  // namespace

char* DfcTakeString(TOKEN_BUFFER& t, Arena& a, uint32_t* decodedLen, int* after) {
  char* s;
  uint32_t n;
  int aft = 0;
  bool ok = DecodeQuoted(t, &s, &n, &aft);
  if (after) *after = aft;
  if (decodedLen) *decodedLen = 0;
  if (!ok || n == 0) return nullptr;
  char* p = a.Dup(s, n);
  if (p && decodedLen) *decodedLen = n;
  return p;
}

WCHAR* DfcTakeWideString(TOKEN_BUFFER& t, Arena& a, int* after, UINT codePage) {
  char* s;
  uint32_t n;
  int aft = 0;
  bool ok = DecodeQuoted(t, &s, &n, &aft);
  if (after) *after = aft;
  if (!ok || n == 0) return nullptr;
  auto* w = static_cast<WCHAR*>(a.Alloc((size_t(n) + 1) * sizeof(WCHAR)));
  if (!w) return nullptr;
  DfcAnsiToWide(s, n, w, size_t(n) + 1, codePage);
  return w;
}

int32_t DfcParseNumber(const char* s) {
  uint32_t v = 0;
  bool neg = false;
  for (; s && *s && *s != ' ' && *s != '=' && *s != '\t'; ++s) {
    if (*s >= '0' && *s <= '9')
      v = v * 10 + uint32_t(*s - '0');
    else if (*s == '-')
      neg = true;
  }
  return int32_t(neg ? 0u - v : v);
}

int32_t DfcParseInt(const char* s, int* used) {
  int i = 0;
  bool neg = false;
  if (s && s[0] == '-') {
    neg = true;
    i = 1;
  }
  uint32_t v = 0;
  while (s && s[i] >= '0' && s[i] <= '9') v = v * 10 + uint32_t(s[i++] - '0');
  if (used) *used = i;
  return int32_t(neg ? 0u - v : v);
}

bool DfcIsDigits(const char* s) {
  for (; s && *s; ++s)
    if (*s < '0' || *s > '9') return false;
  return true;
}

// ---- FileVersion -----------------------------------------------------------------------------------
int DfcStmtFileVersion(COMPILE_RECORD& rec, STATEMENT_TOKENS& t) {
  std::memset(rec.fileVersion, 0, sizeof(rec.fileVersion));
  DfcAnsiToWide(t.value.bytes, t.value.length, rec.fileVersion, 15, rec.codePage);
  return 1;
}

// ---- keyword table and dispatch --------------------------------------------------------------------------
namespace {
struct KEYWORD_ROW {
  const char* keyword;
  uint32_t length;
  Handler handler;
};
#define KW(text, handler) {text, uint32_t(sizeof(text) - 1), handler}
const KEYWORD_ROW kKeywords[] = {
    KW("FileVersion", DfcStmtFileVersion),     KW("OpenUI", DfcStmtOpenUI),
    KW("CloseUI", DfcStmtCloseUI),             KW("NumericValue", DfcStmtNumericValue),
    KW("StringValue", DfcStmtStringValue),     KW("PageValue", DfcStmtPageValue),
    KW("PageMMValue", DfcStmtPageMMValue),     KW("SlotPaper", DfcStmtSlotPaper),
    KW("OptionCommand", DfcStmtOptionCommand), KW("CommandGroup", DfcStmtCommandGroup),
    KW("DeviceFonts", DfcStmtDeviceFonts),     KW("FontCartridge", DfcStmtFontCartridge),
    KW("TTFS", DfcStmtTTFS),                   KW("CommandString", DfcStmtCommandString),
    KW("Judge", DfcStmtJudge),                 KW("Item", DfcStmtItem),
    KW("Action", DfcStmtAction),               KW("Transact", DfcStmtTransact),
    KW("AlertAction", DfcStmtAlertAction),     KW("Alert", DfcStmtAlert),
    KW("Exclusive", DfcStmtExclusive),         KW("UIResDLLName", DfcStmtUIResDLLName),
    KW("ExcDepDLLName", DfcStmtExcDepDLLName),
};
#undef KW
constexpr int kKeywordCount = int(sizeof(kKeywords) / sizeof(kKeywords[0]));
static_assert(kKeywordCount == 23);

// The keyword token holds no 0 byte (keyword bytes are printable), so its length and bytes decide.
bool IsKeyword(const KEYWORD_ROW& row, const TOKEN_BUFFER& kw) {
  return row.length == kw.length && std::memcmp(row.keyword, kw.bytes, kw.length) == 0;
}
bool SameText(const std::string& s, const char* p, size_t n) { return s.size() == n && std::memcmp(s.data(), p, n) == 0; }

// The keywords by a hash of their length and first and last bytes, which no two keywords share: a
// statement's keyword is one comparison away from its row, whatever keyword came before it.
constexpr size_t kKeywordSlots = 64;
constexpr size_t KeywordSlot(size_t length, uint8_t first, uint8_t last) {
  return (length + first * 14 + last * 9) & (kKeywordSlots - 1);
}
struct KeywordIndex {
  int8_t row[kKeywordSlots];
  bool unique = true;
  constexpr KeywordIndex() : row() {
    for (auto& r : row) r = -1;
    for (int i = 0; i < kKeywordCount; ++i) {
      const KEYWORD_ROW& k = kKeywords[i];
      const size_t slot = KeywordSlot(k.length, uint8_t(k.keyword[0]), uint8_t(k.keyword[k.length - 1]));
      unique = unique && row[slot] < 0;
      row[slot] = int8_t(i);
    }
  }
};
constexpr KeywordIndex kKeywordIndex;
static_assert(kKeywordIndex.unique, "two keywords share a slot: change KeywordSlot");

int FindKeyword(const TOKEN_BUFFER& kw) {
  if (kw.length == 0) return -1;
  const size_t slot = KeywordSlot(kw.length, uint8_t(kw.bytes[0]), uint8_t(kw.bytes[kw.length - 1]));
  const int row = kKeywordIndex.row[slot];
  return row >= 0 && IsKeyword(kKeywords[row], kw) ? row : -1;
}
}  // namespace

int DfcDispatchStatement(COMPILE_RECORD& rec, STATEMENT_TOKENS& t) {
  const char* kw = t.keyword.bytes;
  const size_t kwLength = t.keyword.length;
  if (rec.featureOpen) {
    if (SameText(rec.openFeature, kw, kwLength)) {
      DfcStmtOption(rec, t);
      return 0;
    }
    if (kwLength >= 7 && std::memcmp(kw, "Default", 7) == 0 && SameText(rec.openFeature, kw + 7, kwLength - 7)) {
      DfcStmtDefault(rec, t);
      return 0;
    }
  }
  const int row = FindKeyword(t.keyword);
  if (row < 0) return kReadMalformed;
  t.value.pos = 0;
  return kKeywords[row].handler(rec, t) == 1 ? 0 : kReadMalformed;
}

size_t DfcStatementStart(const uint8_t* b, size_t from, size_t end) {
  for (size_t p = from; p < end; ++p) {
    bool lineStart = p == from || b[p - 1] == '\n' || b[p - 1] == '\r';
    if (lineStart && b[p] == '*' && !(p + 1 < end && b[p + 1] == '%')) return p;
  }
  return end;
}

int DfcStatementLine(const uint8_t* b, size_t length, size_t at) {
  const size_t start = DfcStatementStart(b, at < length ? at : length, length);
  int line = 1;
  for (size_t p = 0; p < start; ++p)
    if (b[p] == '\n' || (b[p] == '\r' && (p + 1 >= length || b[p + 1] != '\n'))) ++line;
  return line;
}

// ---- parse loop -------------------------------------------------------------------------------------
namespace {
// Whether [from, end) holds the start of a statement: a '*' opening a line that is not a comment. The
// last read ending there met the end of the file inside that statement.
bool HasStatementStart(const uint8_t* from, const uint8_t* end) {
  return from && from < end && DfcStatementStart(from, 0, size_t(end - from)) < size_t(end - from);
}
}  // namespace

COMPILE_RECORD* DfcParseDataBytes(const void* bytes, size_t size, const DFC_RESOLVER* resolver) {
  STATEMENT_TOKENS t;
  if (!t.Init()) {
    t.Free();
    return nullptr;
  }
  auto* rec = new (std::nothrow) COMPILE_RECORD;
  if (!rec) {
    t.Free();
    return nullptr;
  }
  rec->resolver = resolver ? resolver : DfcDefaultResolver();
  // The look-ups are sized from the file up front (data files hold about a feature per half kilobyte, an
  // option per quarter kilobyte, a Judge and at most as many of each list statement and Exclusive row per
  // kilobyte) rather than doubled as the records come in. Past a few megabytes they grow with what the file
  // really holds, so a file of comments takes little room.
  const size_t room = size < (size_t(1) << 22) ? size : size_t(1) << 22;
  rec->firstNodeByKey.Reserve(room / 512);
  rec->firstNodeByKeyVariant.Reserve(room / 512);
  rec->optionByValue.Reserve(room / 256);
  rec->judgeByNumber.Reserve(room / 1024);
  for (int k = kItem; k <= kAlert; ++k) rec->statementByNumber[k].Reserve(room / 1024);
  rec->exclusiveByKey.Reserve(room / 1024);
  bool lead[256];
  rec->codePage = DfcLeadByteTable(lead);
  DfcLeadByteBits(lead, rec->leadBytes);
  DATA_FILE_READER r;
  r.Open(bytes, size, lead);
  int res;
  const uint8_t* from = r.cursor;
  do {
    from = r.cursor;
    rec->statementAt = size_t(from - r.base);
    res = DfcReadStatement(t, r);
    if (res == kReadOk) DfcDispatchStatement(*rec, t);
  } while (res == kReadOk || res == kReadMalformed);
  t.Free();
  for (auto& a : rec->aliases) a.clear();
  if (res != kReadEof || rec->arena.Failed()) {
    DfcFreeCompileRecord(rec);
    return nullptr;
  }
  rec->cutShort = rec->featureOpen || HasStatementStart(from, r.cursor);
  return rec;
}

COMPILE_RECORD* DfcParseDataFile(LPCWSTR path, const DFC_RESOLVER* resolver) {
  const uint8_t* view = nullptr;
  size_t size = 0;
  if (!DfcMapFile(path, &view, &size)) return nullptr;
  COMPILE_RECORD* rec = DfcParseDataBytes(view, size, resolver);
  DfcUnmapFile(view, size);
  return rec;
}

void DfcFreeCompileRecord(COMPILE_RECORD* record) { delete record; }

// ---- FileVersion probe ------------------------------------------------------------------------------
bool DfcFindFileVersion(const void* bytes, size_t size, WCHAR* text) {
  bool found = false;
  STATEMENT_TOKENS t;
  if (!t.Init()) {
    t.Free();
    return false;
  }
  bool lead[256];
  UINT codePage = DfcLeadByteTable(lead);
  DATA_FILE_READER r;
  r.Open(bytes, size, lead);
  int res;
  do {
    res = DfcReadStatement(t, r);
    if (res == kReadOk && std::strcmp(t.keyword.bytes, "FileVersion") == 0) {
      std::memset(text, 0, 16 * sizeof(WCHAR));
      DfcAnsiToWide(t.value.bytes, t.value.length, text, 15, codePage);
      found = true;
      break;
    }
  } while (res == kReadOk || res == kReadMalformed);
  t.Free();
  return found;
}

BOOL DfcProbeFileVersionBytes(const void* bytes, size_t size, WCHAR* text) {
  DfcFindFileVersion(bytes, size, text);
  return 1;
}

BOOL DfcProbeFileVersion(LPCWSTR path, WCHAR* text) {
  const uint8_t* view = nullptr;
  size_t size = 0;
  if (!DfcMapFile(path, &view, &size)) return 1;
  DfcProbeFileVersionBytes(view, size, text);
  DfcUnmapFile(view, size);
  return 1;
}

}  // namespace dfc
