// The command base: SET-line parsing and writing, rows and positions, image-feature values, applying
// values, the current text, the change list and rebuilt base, trials, value lists and printer values.
#include "exc_cmdbase.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include "driverdata/rule_eval.h"
#include "driverdata/rule_lists.h"
#include "kvplat/codepage.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/item_records.h"
#include "settings/store.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// Stops at the NUL, and at CR or LF as well, since neither counts as a blank: a scan therefore
// does not run over the end of a line into the next one.
const char* SkipBlanks(const char* p) {
  while (IsBlank(*p)) ++p;
  return p;
}

// Copies the token at p (up to a blank, CR, LF or NUL) into dst; the position after it, or NULL when
// the token does not fit in PJL_TOKEN_BYTES with its NUL.
const char* CmdCopyToken(char* dst, const char* p) {
  int n = 0;
  while (*p && !IsBlank(*p) && *p != '\r' && *p != '\n') {
    // One byte stays reserved for the NUL, so the longest token has PJL_TOKEN_BYTES - 1
    // characters. A longer one is refused rather than cut, because a cut name could match another
    // command.
    if (n >= PJL_TOKEN_BYTES - 1) return nullptr;
    dst[n++] = *p++;
  }
  // A token of no characters is accepted and gives an empty string; this is how a SET line can
  // carry an empty value.
  dst[n] = 0;
  return p;
}

// The whole settings store of a context, copied aside and put back: a query leaves the handle as it
// found it.
class StoreSnapshot {
 public:
  // With a null context, no store or a failed allocation, copy_ stays null and the destructor
  // restores nothing. Callers therefore have to check ok() before they change the store.
  explicit StoreSnapshot(SETTING_CONTEXT* ctx) : ctx_(ctx) {
    if (!ctx || !ctx->store) return;
    size_ = StgGetStoreSize();
    copy_.reset(new (std::nothrow) BYTE[size_]);
    if (copy_) std::memcpy(copy_.get(), ctx->store, size_);
  }
  // Restores on every way out of the owner's scope, early returns included. It writes through
  // ctx_->store, so the context must outlive the snapshot.
  ~StoreSnapshot() {
    if (copy_) std::memcpy(ctx_->store, copy_.get(), size_);
  }
  bool ok() const { return copy_ != nullptr; }

 private:
  SETTING_CONTEXT* ctx_;
  DWORD size_ = 0;
  std::unique_ptr<BYTE[]> copy_;
};

// The positions of a handle copied aside and put back.
class PositionSnapshot {
 public:
  // Either both arrays are saved or the snapshot counts as failed: with one allocation missing,
  // ok() is false and neither array is copied or put back.
  explicit PositionSnapshot(EXC_HANDLE h) : h_(h) {
    flags_.reset(new (std::nothrow) BYTE[EXC_POSITIONS]);
    values_.reset(new (std::nothrow) int32_t[EXC_POSITIONS]);
    if (!ok()) return;
    std::memcpy(flags_.get(), h->setFlags, EXC_POSITIONS);
    std::memcpy(values_.get(), h->values, EXC_POSITIONS * sizeof(int32_t));
  }
  ~PositionSnapshot() {
    if (!ok()) return;
    std::memcpy(h_->setFlags, flags_.get(), EXC_POSITIONS);
    std::memcpy(h_->values, values_.get(), EXC_POSITIONS * sizeof(int32_t));
  }
  bool ok() const { return flags_ && values_; }

 private:
  EXC_HANDLE h_;
  std::unique_ptr<BYTE[]> flags_;
  std::unique_ptr<int32_t[]> values_;
};

// Ids of more than 16 bits read as 0 instead of being cut by WORD(): 0x10005 would otherwise
// return the value of setting 5. Positions that have no setting behind them rely on this.
int32_t Stored(SETTING_CONTEXT* ctx, DWORD id) {
  return id && id <= 0xFFFF ? int32_t(StgGetValue(ctx, WORD(id), nullptr)) : 0;
}

const PJL_COMMAND_TABLE* Commands() { return StgGetExcCommandTable(); }

// The feature's number record, 0 for a feature that is not a number or has none.
IMG_REF NumberRecord(IMG_REF feature) {
  if (!feature || dfc::BaseType(ImgNodeType(feature)) != dfc::kTypeNumeric) return 0;
  return ImgNodeOptions(feature);
}

// Whether the feature's value is in the dots of the output resolution (a margin setting).
bool IsDotValue(SETTING_CONTEXT* ctx, IMG_REF feature) {
  ITEM_DESC* item = StgFindItemByKey(ctx, ImgNodeKey(feature));
  return item && item->special == STG_KIND_MARGIN;
}

int32_t ClampToInt(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return int32_t(v);
}

// The factors between a setting value and the number a SET line carries: value x out / in. A margin is
// in dots of the output resolution. False without a number record or with a zero factor or resolution:
// the number is then taken unscaled rather than divided by zero.
bool ScaleFactors(SETTING_CONTEXT* ctx, IMG_REF feature, int64_t* out, int64_t* in) {
  // Example for a margin with number7 = 1, number8 = 1 and a resolution of 600: out becomes 600
  // and in 1200, so a stored 100 is written as 50, and 50 read back gives 50 x 1200 / 600 = 100.
  IMG_REF rec = NumberRecord(feature);
  if (!rec) return false;
  *out = uint16_t(DFC_GET(rec, NUMERIC_VALUE, number7));
  *in = uint16_t(DFC_GET(rec, NUMERIC_VALUE, number8));
  if (IsDotValue(ctx, feature)) {
    *out *= StgGetDstResolutionW(ctx);
    *in *= 1200;
  }
  return *out && *in;
}
// Into the SET line's number (`back` false) or back into the setting's value; computed in 64 bits, and a
// non-zero value never scales to 0.
int64_t Scale(SETTING_CONTEXT* ctx, IMG_REF feature, int64_t v, bool back) {
  // The division truncates, so a round trip can lose precision: with out = 1 and in = 10, a stored
  // 15 is written as 1 and comes back as 10. CmdParseImageNumber clamps its result for this
  // reason.
  int64_t out = 0, in = 0;
  if (!v || !ScaleFactors(ctx, feature, &out, &in)) return v;
  int64_t r = back ? v * in / out : v * out / in;
  return r ? r : 1;
}

// The setting's current text as ANSI, empty when it is not text.
std::string SettingText(SETTING_CONTEXT* ctx, DWORD id) {
  ITEM_DESC* item = id <= 0xFFFF ? StgFindItem(ctx, WORD(id)) : nullptr;
  const BYTE* p = item ? StgGetValuePtr(ctx, item) : nullptr;
  if (!p) return {};
  DWORD len = StgTypeLength(item->type), code = StgTypeCode(item->type);
  if (code == STG_TYPE_ANSI) {
    DWORD n = 0;
    while (n < len && p[n]) ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
  }
  if (code != STG_TYPE_WIDE && code != 13) return {};
  std::u16string wide;
  // Characters are put together from byte pairs, low byte first, which needs no alignment of the
  // stored field. An odd last byte is ignored, and the text ends at the first zero character or at
  // the field's end.
  for (DWORD i = 0; i + 1 < len; i += 2) {
    WCHAR c = WCHAR(p[i] | (p[i + 1] << 8));
    if (!c) break;
    wide.push_back(c);
  }
  if (wide.empty()) return {};
  // The first call gives the size and the second fills the string. Passing the length instead of
  // -1 keeps the NUL out of the count, so the string has exactly n characters.
  int n = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), int(wide.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.c_str(), int(wide.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// The text of a value of an image feature; false when there is none.
bool ImageValueText(SETTING_CONTEXT* ctx, IMG_REF feature, DWORD settingId, int64_t value, uint64_t kind,
                    std::string* out) {
  if (!feature) return false;
  IMG_REF options = ImgNodeOptions(feature);
  uint16_t type = dfc::BaseType(ImgNodeType(feature));
  switch (kind) {
    case PJL_KIND_LIST:
      // Boolean and numeric features keep a record of their own where list features keep the
      // option chain; walking such a record as options would misread it.
      if (type == dfc::kTypeBoolean || type == dfc::kTypeNumeric || type == dfc::kTypeString) return false;
      // The value is cut to 16 bits for the comparison, so 65539 finds the option whose value is
      // 3. The first matching option decides, even when it has no command text.
      for (IMG_REF o = options; o; o = ImgNext(o))
        if (ImgOptionValue(o) == WORD(value)) {
          const char* t = reinterpret_cast<const char*>(DFC_GET(o, IMAGE_OPTION, command));
          if (!t) return false;
          *out = t;
          return true;
        }
      return false;
    case PJL_KIND_ONOFF: {
      if (!options || type != dfc::kTypeBoolean) return false;
      const char* t = reinterpret_cast<const char*>(value ? DFC_GET(options, BOOLEAN_VALUE, trueCommand)
                                                          : DFC_GET(options, BOOLEAN_VALUE, falseCommand));
      if (!t) return false;
      *out = t;
      return true;
    }
    case PJL_KIND_NUMBER:
      // A feature without a number record carries the raw value: writing it as 0 would lose it.
      *out = std::to_string(ClampToInt(Scale(ctx, feature, value, false)));
      return true;
    case PJL_KIND_TEXT: {
      std::string t = SettingText(ctx, settingId);
      if (t.empty()) return false;
      *out = "\"" + t + "\"";
      return true;
    }
    default:
      return false;
  }
}

// Whether a value fits the setting's field: signed or unsigned, 8 to 32 bits (other kinds take any).
bool FitsField(SETTING_CONTEXT* ctx, DWORD id, int64_t v) {
  // An unknown setting passes. The caller's value already lies in the 32-bit signed range, which
  // is why the unsigned 32-bit kinds need no upper limit, just the refusal of negatives.
  ITEM_DESC* item = id <= 0xFFFF ? StgFindItem(ctx, WORD(id)) : nullptr;
  if (!item) return true;
  switch (StgTypeCode(item->type)) {
    case STG_TYPE_I8: return v >= INT8_MIN && v <= INT8_MAX;
    case STG_TYPE_I16: return v >= INT16_MIN && v <= INT16_MAX;
    case STG_TYPE_U8: return v >= 0 && v <= UINT8_MAX;
    case STG_TYPE_U16: return v >= 0 && v <= UINT16_MAX;
    case STG_TYPE_U32:
    case STG_TYPE_U32_COUNTER: return v >= 0;
    default: return true;
  }
}

// Replaces a handle's text (base or change list) with a copy of a buffer's text; false when out of
// memory (the old text stays).
bool ReplaceText(char** text, DWORD* length, const char* src, DWORD srcLength) {
  // The copy is made before the old text is freed, so a failure leaves text and length untouched.
  // The recorded length counts the closing NUL, which the zeroed allocation supplies: 20 bytes of
  // source give a length of 21.
  char* copy = static_cast<char*>(StgAllocZero(srcLength + 1));
  if (!copy) return false;
  std::memcpy(copy, src, srcLength);
  StgFree(*text);
  *text = copy;
  *length = srcLength + 1;
  return true;
}

}  // namespace

// ---- Growable text ----------------------------------------------------------------------------------

int CmdBufInit(PJL_TEXT_BUF* buf) {
  // After a failed allocation the text is null and the capacity 0; CmdBufReserve then refuses, so
  // later appends fail instead of writing through a null pointer.
  buf->length = 0;
  buf->text = static_cast<char*>(StgAllocZero(PJL_TEXT_STEP));
  buf->capacity = buf->text ? PJL_TEXT_STEP : 0;
  return buf->text ? 0 : -1;
}

int CmdBufReserve(PJL_TEXT_BUF* buf, DWORD bytes) {
  if (!buf->text) return -1;
  // Computed in 64 bits so that a large length plus a large request cannot wrap to a small number.
  // The extra byte is for the NUL kept after the text.
  uint64_t need = uint64_t(buf->length) + bytes + 1;
  if (need <= buf->capacity) return 0;
  // Doubling keeps a long base linear to build; the capacity stays a whole number of steps.
  uint64_t cap = std::max<uint64_t>(buf->capacity, PJL_TEXT_STEP);
  while (cap < need) cap *= 2;
  // Doubling may pass the limit while the text itself still fits: a capacity of 1,073,741,824
  // doubles to 2,147,483,648 even when 1,200,000,000 bytes are needed. The need rounded up to a
  // whole step is then tried before giving up.
  if (cap > 0x7FFFFFFF) cap = (need + PJL_TEXT_STEP - 1) / PJL_TEXT_STEP * PJL_TEXT_STEP;
  if (cap > 0x7FFFFFFF) return -1;
  char* grown = static_cast<char*>(StgAllocZero(DWORD(cap)));
  if (!grown) return -1;
  // Copying the used bytes is enough: the new block is zeroed, so the text stays terminated.
  std::memcpy(grown, buf->text, buf->length);
  StgFree(buf->text);
  buf->text = grown;
  buf->capacity = DWORD(cap);
  return 0;
}

// The text must not point into the buffer itself, because growing frees the old block before the
// copy. On failure the buffer's contents and length are unchanged.
int CmdBufAppend(PJL_TEXT_BUF* buf, const char* text) {
  size_t n = std::strlen(text);
  if (n > 0x7FFFFFFF || CmdBufReserve(buf, DWORD(n)) != 0) return -1;
  std::memcpy(buf->text + buf->length, text, n + 1);
  buf->length += DWORD(n);
  return 0;
}

// A NUL passed as c counts towards the length like any other character. The value lists use this
// for their separators, and CmdEmitCurrent for its closing byte.
int CmdBufAppendChar(PJL_TEXT_BUF* buf, char c) {
  if (CmdBufReserve(buf, 1) != 0) return -1;
  buf->text[buf->length++] = c;
  buf->text[buf->length] = 0;
  return 0;
}

// Clears the dropped tail, so the bytes after the new length are zero again. A length at or beyond
// the current one changes nothing; the text cannot be extended this way.
void CmdBufTruncate(PJL_TEXT_BUF* buf, DWORD length) {
  if (!buf->text || length >= buf->length) return;
  std::memset(buf->text + length, 0, buf->length - length);
  buf->length = length;
}

void CmdBufFree(PJL_TEXT_BUF* buf) {
  StgFree(buf->text);
  buf->text = nullptr;
  buf->capacity = buf->length = 0;
}

// ---- SET lines ----------------------------------------------------------------------------------------

int CmdParseSetLine(const char* text, char* name, char* value) {
  // Returns the bytes used, including leading blanks and the CR LF, so a caller steps to the next
  // line by adding the result. 0 means the text has ended and -1 that the line is malformed; most
  // loops here stop at both. The name and value buffers need PJL_TOKEN_BYTES each.
  if (!text || !name || !value) return 0;
  const char* p = SkipBlanks(text);
  if (!*p) return 0;
  if (std::strncmp(p, "@PJL", 4) != 0) return -1;
  p = SkipBlanks(p + 4);
  if (std::strncmp(p, "SET", 3) != 0) return -1;
  p = SkipBlanks(p + 3);
  if (!(p = CmdCopyToken(name, p))) return -1;
  p = SkipBlanks(p);
  // A blank has to stand before the equals sign, since a token does not end at one: in "COPIES=2"
  // the whole word is taken as the name and the line is refused. The blank after the sign is
  // optional.
  if (*p != '=') return -1;
  p = SkipBlanks(p + 1);
  if (!(p = CmdCopyToken(value, p))) return -1;
  p = SkipBlanks(p);
  // Anything but blanks between the value and CR LF fails the line, so a value cannot contain a
  // blank. The second byte is looked at only after a CR, which keeps the test from reading past
  // the NUL.
  if (p[0] != '\r' || p[1] != '\n') return -1;
  p += 2;
  if (p - text > 0x7FFFFFFF) return -1;
  return int(p - text);
}

// The first line with the name wins. The result is the offset of that line, or the offset where
// parsing stopped; a malformed line ends the search, so names after it are not found. The found
// flag tells an empty value from a missing name, as both leave value empty.
int CmdFindSetValue(const char* text, const char* name, char* value, bool* found) {
  value[0] = 0;
  if (found) *found = false;
  if (!text || !name) return 0;
  char n[PJL_TOKEN_BYTES], v[PJL_TOKEN_BYTES];
  int offset = 0;
  for (;;) {
    int len = CmdParseSetLine(text + offset, n, v);
    if (len <= 0) return offset;
    if (std::strcmp(n, name) == 0) {
      std::memcpy(value, v, std::strlen(v) + 1);
      if (found) *found = true;
      return offset;
    }
    offset += len;
  }
}

int CmdWriteSetLine(PJL_TEXT_BUF* buf, const char* name, const char* value) {
  // Remembers where the line begins, so that running out of memory halfway removes the partial
  // line and the buffer still holds whole lines.
  DWORD mark = buf->length;
  if (CmdBufAppend(buf, "@PJL SET ") || CmdBufAppend(buf, name) || CmdBufAppend(buf, " = ") ||
      CmdBufAppend(buf, value) || CmdBufAppend(buf, " \r\n")) {
    CmdBufTruncate(buf, mark);
    return -1;
  }
  return 0;
}

// ---- Rows and positions ------------------------------------------------------------------------------

const PJL_COMMAND_ROW* CmdFindRow(EXC_HANDLE, const char* name, uint64_t use) {
  const PJL_COMMAND_TABLE* t = Commands();
  if (!name || !t) return nullptr;
  // The first row with the name decides: if it lacks the asked use, the result is null and later
  // rows of the same name are not tried.
  for (uint64_t i = 0; i < t->count; ++i)
    if (t->rows[i].pjlName && std::strcmp(t->rows[i].pjlName, name) == 0)
      return (t->rows[i].use & use) ? &t->rows[i] : nullptr;
  return nullptr;
}

const PJL_COMMAND_ROW* CmdFindRowById(DWORD settingId, uint64_t use, SETTING_CONTEXT* ctx) {
  return RuleFindCommandRow(ctx, settingId, use);
}

DWORD CmdAliasPosition(DWORD position) {
  const EXC_AUX_TABLE* t = StgGetExcAuxTable();
  for (uint64_t i = 0; t && i < t->count; ++i)
    if (t->rows[i].position == position) return t->rows[i].alias;
  return 0;
}

// Positions count from 1 while both arrays count from 0, hence the p - 1 throughout. Setting a
// position also marks it as present, which is what makes its command appear in the current text.
int CmdSetPosition(EXC_HANDLE h, DWORD p, int32_t v) {
  if (p < 1 || p > EXC_POSITIONS) return -1;
  h->setFlags[p - 1] = 1;
  h->values[p - 1] = v;
  return 0;
}

// A position not yet set counts as different whatever value its array holds, so a first assignment
// takes effect in an update. Positions out of range never differ.
int CmdPositionDiffers(EXC_HANDLE h, DWORD p, int32_t v) {
  if (p < 1 || p > EXC_POSITIONS) return 0;
  return !h->setFlags[p - 1] || h->values[p - 1] != v;
}

// With update set, an unchanged value is skipped, so its actions do not run again. Without it the
// value is stored and no actions run; CmdBuildBase applies the rules afterwards. Positions above
// EXC_LAST_SETTING_POSITION exist in the handle alone and do not reach the store.
void CmdSetPositionValue(EXC_HANDLE h, DWORD p, int32_t v, int update) {
  if (update && !CmdPositionDiffers(h, p, v)) return;
  CmdSetPosition(h, p, v);
  if (p < 1 || p > EXC_LAST_SETTING_POSITION) return;
  // Going through uint32_t prevents sign extension: -1 is handed over as 0xFFFFFFFF and not as a
  // 64-bit value with all bits set.
  StgSetValue(h->ctx, WORD(p), uint64_t(uint32_t(v)));
  if (update) {
    CmdRunSettingActions(h->ctx, p);
    // The actions may have changed other settings, so the positions are read again; otherwise the
    // next comparison in the same update would use old values.
    CmdRefreshPositions(h);
  }
}

// Positions not yet set stay unset, even if the rules changed their setting, so a command the base
// never touched does not enter the text through here.
void CmdRefreshPositions(EXC_HANDLE h) {
  for (DWORD p = 1; p <= EXC_LAST_SETTING_POSITION; ++p)
    if (h->setFlags[p - 1]) h->values[p - 1] = Stored(h->ctx, p);
}

int CmdIsAvailable(EXC_HANDLE h, const PJL_COMMAND_ROW* row) {
  return row && row->setting >= 1 && row->setting <= EXC_POSITIONS && h->setFlags[row->setting - 1] ? 1 : 0;
}

// Fails on the first listed position that is out of range or not set. Without a table nothing is
// required and the check passes.
int CmdCheckRequired(EXC_HANDLE h) {
  const EXC_ID_TABLE* t = StgGetExcCheckTable();
  for (uint64_t i = 0; t && i < t->count; ++i) {
    DWORD p = t->ids[i];
    if (p < 1 || p > EXC_POSITIONS || !h->setFlags[p - 1]) return -1;
  }
  return 0;
}

const PJL_VALUE_TABLE* CmdValueTable(const PJL_COMMAND_ROW* row) {
  if (!row || row->form != PJL_FORM_TABLE || !row->values) return nullptr;
  return static_cast<const PJL_VALUE_TABLE*>(row->values);
}

// ---- Image features ------------------------------------------------------------------------------------

IMG_REF CmdFindImageNode(SETTING_CONTEXT* ctx, DWORD settingId, DWORD variant) {
  // Picks in this order: a node of the asked variant that has commands, the last node of that
  // variant without commands, the first node of the setting in any variant, and 0 if the setting
  // has no node. A caller may thus get a node of another variant or one without command texts.
  if (!ctx || !ctx->image) return 0;
  IMG_REF list = dfc::Get<uint64_t>(ctx->image, DFC_OFF(COMPILED_IMAGE_HEADER, FeatureList));
  IMG_REF lastOfVariant = 0, firstOfId = 0;
  for (IMG_REF n = list; n; n = ImgNext(n)) {
    if (ImgNodeSettingId(n) != settingId) continue;
    if (!firstOfId) firstOfId = n;
    if (DFC_GET(n, IMAGE_NODE, variant) != variant) continue;
    if (DFC_GET(n, IMAGE_NODE, commands)) return n;
    lastOfVariant = n;
  }
  return lastOfVariant ? lastOfVariant : firstOfId;
}

const char* CmdImageCommandText(IMG_REF feature, int second) {
  IMG_REF pair = feature ? DFC_GET(feature, IMAGE_NODE, commands) : 0;
  if (!pair) return nullptr;
  return reinterpret_cast<const char*>(second ? DFC_GET(pair, OPTION_COMMAND_PAIR, second)
                                              : DFC_GET(pair, OPTION_COMMAND_PAIR, first));
}

DWORD CmdFormatImageValue(SETTING_CONTEXT* ctx, IMG_REF feature, DWORD settingId, int64_t value, uint64_t kind,
                          DWORD room, char* buffer) {
  // Returns the size needed with the NUL even when the buffer is null or too small, in which case
  // nothing is written. 0 means the value has no text.
  std::string t;
  if (!ImageValueText(ctx, feature, settingId, value, kind, &t) || t.size() >= 0x7FFFFFFF) return 0;
  DWORD need = DWORD(t.size() + 1);
  if (buffer && room >= need) std::memcpy(buffer, t.c_str(), need);
  return need;
}

// Three results: 1 when text was added, 0 when the value has no text and the buffer is untouched,
// and -1 when memory ran out.
int CmdAppendImageValue(PJL_TEXT_BUF* buf, SETTING_CONTEXT* ctx, IMG_REF feature, DWORD settingId, int64_t value,
                        uint64_t kind) {
  std::string t;
  if (!ImageValueText(ctx, feature, settingId, value, kind, &t)) return 0;
  return CmdBufAppend(buf, t.c_str()) == 0 ? 1 : -1;
}

bool CmdParseImageNumber(SETTING_CONTEXT* ctx, IMG_REF feature, DWORD settingId, const char* text, int32_t* value) {
  if (!text || !*text) return false;
  errno = 0;
  char* end = nullptr;
  const long long n = std::strtoll(text, &end, 10);
  // A character left over refuses the text, so "12a" fails instead of counting as 12. A lone sign
  // fails too, because no digits are read and end stays at the start.
  if (errno == ERANGE || *end || n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max())
    return false;
  int64_t v = Scale(ctx, feature, n, true);
  if (IMG_REF numbers = NumberRecord(feature)) {
    // The range as the feature's value list shows it, in the line's unit.
    const int32_t low = DFC_GET(numbers, NUMERIC_VALUE, minimum), high = DFC_GET(numbers, NUMERIC_VALUE, maximum);
    // The asked number is compared in the line's unit, since that is the range a user sees. The
    // smaller and larger of the two bounds are taken so that limits stored in reverse order also
    // work.
    const int64_t shownLow = Scale(ctx, feature, low, false), shownHigh = Scale(ctx, feature, high, false);
    if (n < std::min(shownLow, shownHigh) || n > std::max(shownLow, shownHigh)) return false;
    // Scaling back can land outside the stored limits although the number was in range. With out =
    // 1, in = 10 and a minimum of 15, the minimum is shown as 1; an asked 1 scales back to 10 and
    // is raised to 15 here.
    v = std::clamp<int64_t>(v, std::min(low, high), std::max(low, high));
  }
  if (!FitsField(ctx, settingId, v)) return false;
  *value = int32_t(v);
  return true;
}

void CmdRunSettingActions(SETTING_CONTEXT* ctx, DWORD settingId) {
  if (IMG_REF node = CmdFindImageNode(ctx, settingId, 0)) RuleRunNodeTransact(ctx, node);
}

// ---- Values, current text, builds ---------------------------------------------------------------------

const PJL_VALUE_ROW* CmdValueRow(EXC_HANDLE h, const PJL_COMMAND_ROW* row, int64_t value) {
  // Several rows may share a value and differ in what they assign to other positions. Two rows of
  // value 3 assigning 1 and 2 to position 7 are told apart by what position 7 holds; an unset
  // position contradicts neither. A row flagged PJL_VALUE_OFF matches any value, and without a
  // handle the assignments are ignored.
  const PJL_VALUE_TABLE* t = CmdValueTable(row);
  for (uint64_t i = 0; t && i < t->count; ++i) {
    const PJL_VALUE_ROW& v = t->rows[i];
    if (uint32_t(v.value) != uint32_t(value) && !(v.flags & PJL_VALUE_OFF)) continue;
    bool agrees = true;
    for (const PJL_COND_NODE* n = h ? v.assignments : nullptr; n && agrees; n = n->next)
      if (n->settingId >= 1 && n->settingId <= EXC_POSITIONS - 1 && h->setFlags[n->settingId - 1] &&
          uint32_t(h->values[n->settingId - 1]) != n->value)
        agrees = false;
    if (agrees) return &v;
  }
  return nullptr;
}

// The same text can stand in several rows under different conditions. The first row whose
// condition holds is taken; if none holds, the first row with the text is used, so null means the
// text is unknown to the command.
const PJL_VALUE_ROW* CmdFindValueRow(SETTING_CONTEXT* ctx, const PJL_COMMAND_ROW* row, const char* text) {
  const PJL_VALUE_TABLE* t = CmdValueTable(row);
  const PJL_VALUE_ROW* first = nullptr;
  for (uint64_t i = 0; t && text && i < t->count; ++i) {
    const PJL_VALUE_ROW& v = t->rows[i];
    if (!v.text || std::strcmp(v.text, text) != 0) continue;
    if (!first) first = &v;
    if (RuleMatchConditionChain(ctx, v.condition)) return &v;
  }
  return first;
}

int CmdApplyValue(EXC_HANDLE h, const PJL_COMMAND_ROW* row, const char*, const char* text, int update) {
  DWORD setting = DWORD(row->setting);
  if (row->form == PJL_FORM_IMAGE) {
    IMG_REF feature = CmdFindImageNode(h->ctx, setting, DWORD(row->variant));
    if (!feature || setting > 0xFFFF) return 0;
    int32_t number = 0;
    if (!CmdParseImageNumber(h->ctx, feature, setting, text, &number)) {
      // The setting keeps its value; the change list then names the command against the asked one.
      CmdSetPosition(h, setting, Stored(h->ctx, setting));
      return 0;
    }
    StgSetOptionValue(h->ctx, WORD(setting), DWORD(number));
    // The stored value is read back and compared before the position is overwritten; doing it
    // after would make every value look unchanged and the actions would never run.
    int32_t stored = Stored(h->ctx, setting);
    int differed = CmdPositionDiffers(h, setting, stored);
    CmdSetPosition(h, setting, stored);
    if (update && differed) CmdRunSettingActions(h->ctx, setting);
    return 0;
  }
  const PJL_VALUE_ROW* v = CmdFindValueRow(h->ctx, row, text);
  // An unknown text changes nothing and is not reported as an error.
  if (!v) return 0;
  // The row's assignments go in before its own value. In an update each one can run actions and
  // refresh the positions, so the command's own value is written last and has the final word.
  for (const PJL_COND_NODE* n = v->assignments; n; n = n->next)
    CmdSetPositionValue(h, n->settingId, int32_t(n->value), update);
  // A row flagged PJL_VALUE_OFF has no value of its own to store. The setting keeps what it has,
  // and its position is still marked as set so that the command stays in the text.
  if (!(v->flags & PJL_VALUE_OFF))
    CmdSetPositionValue(h, setting, int32_t(v->value), update);
  else
    CmdSetPosition(h, setting, Stored(h->ctx, setting));
  return 0;
}

int CmdEmitCurrent(PJL_TEXT_BUF* buf, EXC_HANDLE h) {
  if (!h->setFlags || !h->values) return -1;
  // Several positions can lead to one command through the alias table; this keeps such a command
  // from being written twice. The extra element lets the array be indexed by position directly.
  bool emitted[EXC_POSITIONS + 1] = {};
  for (DWORD p = 1; p <= EXC_POSITIONS; ++p) {
    if (!h->setFlags[p - 1]) continue;
    DWORD at = p;
    const PJL_COMMAND_ROW* row = CmdFindRowById(p, PJL_USE_COMMAND, h->ctx);
    if (!row) {
      // A position without a command of its own is shown through its alias, whose value is then
      // read from the alias position. With no usable alias it is left out.
      at = CmdAliasPosition(p);
      if (!at || at > EXC_POSITIONS || !(row = CmdFindRowById(at, PJL_USE_COMMAND, h->ctx))) continue;
    }
    if (emitted[at]) continue;
    emitted[at] = true;
    int32_t value = h->values[at - 1];
    DWORD mark = buf->length;
    if (row->form == PJL_FORM_IMAGE) {
      IMG_REF feature = CmdFindImageNode(h->ctx, at, DWORD(row->variant));
      const char* before = CmdImageCommandText(feature, 0);
      const char* after = CmdImageCommandText(feature, 1);
      if (!before || !after) continue;
      if (CmdBufAppend(buf, before) != 0) return -1;
      int r = CmdAppendImageValue(buf, h->ctx, feature, at, value, row->valueKind);
      if (r < 0) return -1;
      if (r == 0) {
        // The command's opening text is already in the buffer when the value turns out to have
        // none, so it is taken out again to avoid a broken line.
        CmdBufTruncate(buf, mark);
        continue;
      }
      if (CmdBufAppend(buf, after) != 0) return -1;
    } else {
      const PJL_VALUE_ROW* v = CmdValueRow(h, row, value);
      if (!v || !v->text) continue;
      if (CmdWriteSetLine(buf, row->pjlName, v->text) != 0) return -1;
    }
  }
  return CmdBufAppendChar(buf, 0);
}

// Commands missing from the base, or empty in it, are not reported. A changed value is reported
// unless it is what was asked for, and an unchanged one is reported if something else was asked.
// With base COPIES 2: asked 3 and got 3 gives no line, asked 500 and still 2 gives "COPIES = 2",
// and PAPER moving from A0 to SAME unasked gives "PAPER = SAME".
int CmdMergeChanged(PJL_TEXT_BUF* buf, const char* base, const char* current, const char* changed) {
  if (!base || !current) return 0;
  char name[PJL_TOKEN_BYTES], cur[PJL_TOKEN_BYTES], was[PJL_TOKEN_BYTES], asked[PJL_TOKEN_BYTES];
  for (const char* p = current;;) {
    int len = CmdParseSetLine(p, name, cur);
    if (len <= 0) break;
    p += len;
    CmdFindSetValue(base, name, was);
    asked[0] = 0;
    if (changed) CmdFindSetValue(changed, name, asked);
    if (!was[0]) continue;
    bool report = std::strcmp(cur, was) != 0 ? std::strcmp(asked, cur) != 0
                                              : asked[0] && std::strcmp(asked, was) != 0;
    if (report && CmdWriteSetLine(buf, name, cur) != 0) return -1;
  }
  return 0;
}

// Follows the base line by line, so its order and its repeated lines are kept: two COPIES lines of
// 2 become two lines of 3 when the current value is 3. Names that occur only in the current text
// or the update are not added.
int CmdMergeBase(PJL_TEXT_BUF* buf, EXC_HANDLE h, const char* base, const char* current, const char* changed) {
  if (!base) return 0;
  char name[PJL_TOKEN_BYTES], own[PJL_TOKEN_BYTES], value[PJL_TOKEN_BYTES];
  for (const char* p = base;;) {
    int len = CmdParseSetLine(p, name, own);
    if (len <= 0) break;
    p += len;
    bool found = false;
    CmdFindSetValue(current, name, value, &found);
    if (!found) {
      // A command absent from the current text is dropped, unless this is an update and the name
      // is a known command; it then takes the update's value, or keeps its own.
      if (!changed || !CmdFindRow(h, name, PJL_USE_COMMAND)) continue;
      CmdFindSetValue(changed, name, value, &found);
      if (!found) std::memcpy(value, own, std::strlen(own) + 1);
    }
    if (CmdWriteSetLine(buf, name, value) != 0) return -1;
  }
  return 0;
}

void CmdClearChanges(EXC_HANDLE h) {
  StgFree(h->changeText);
  h->changeText = nullptr;
  h->changeLength = 0;
}

void CmdFreeBase(EXC_HANDLE h) {
  StgFree(h->baseText);
  h->baseText = nullptr;
  h->baseLength = 0;
}

int CmdBuildBase(EXC_HANDLE h, const char* changed) {
  // The order matters: the rules settle the store, the positions then copy it, and only after that
  // is the text written from them. Writing earlier would show values the rules are about to
  // replace.
  RuleRefreshAfterApply(h->ctx);
  CmdRefreshPositions(h);
  PjlText current, changes, rebuilt;
  if (!current.ok() || !changes.ok() || !rebuilt.ok()) return -1;
  if (CmdEmitCurrent(current.get(), h) != 0) return -1;
  // The comparison needs the old base, so the change list is made before the base is replaced
  // below.
  if (CmdMergeChanged(changes.get(), h->baseText, current.text(), changed) != 0) return -1;
  int result = 0;
  // Without changes the result is 0 and an earlier change text is left as it is; CmdClearChanges
  // is what removes it.
  if (changes.length()) {
    if (!ReplaceText(&h->changeText, &h->changeLength, changes.text(), changes.length())) return -1;
    result = 1;
  }
  if (CmdMergeBase(rebuilt.get(), h, h->baseText, current.text(), changed) != 0) return -1;
  // With no line left the base becomes null instead of an empty text, and CmdTryValue then refuses
  // every trial.
  if (!rebuilt.length())
    CmdFreeBase(h);
  else if (!ReplaceText(&h->baseText, &h->baseLength, rebuilt.text(), rebuilt.length()))
    return -1;
  return result;
}

// ---- Lists and trials -----------------------------------------------------------------------------------

int CmdIsValueAdmissible(SETTING_CONTEXT* ctx, const PJL_COMMAND_ROW* row, const PJL_VALUE_ROW* vrow) {
  if (!ctx || !row || !vrow) return 0;
  if (vrow->flags & PJL_VALUE_NEVER) return 0;
  if ((vrow->flags & PJL_VALUE_ALTERNATE) && !vrow->condition) return 0;
  return RuleMatchConditionChain(ctx, vrow->condition);
}

// Applies the value for real, lets the rules run and looks at what they changed; the two snapshots
// then undo it on every return. The value is available if nothing in the base had to change
// besides the command itself. If choosing a tray moves PAPER from A0 to SAME, the change list is
// not empty and the result is 0. Failures also give 0.
int CmdTryValue(EXC_HANDLE h, const PJL_COMMAND_ROW* row, const PJL_VALUE_ROW* vrow) {
  if (!h->baseText || !CmdIsValueAdmissible(h->ctx, row, vrow)) return 0;
  StoreSnapshot store(h->ctx);
  PositionSnapshot positions(h);
  PjlText current, changes;
  if (!store.ok() || !positions.ok() || !current.ok() || !changes.ok()) return 0;
  DWORD setting = DWORD(row->setting);
  if (!(vrow->flags & PJL_VALUE_OFF)) {
    if (setting >= 1 && setting <= EXC_LAST_SETTING_POSITION)
      StgSetValue(h->ctx, WORD(setting), uint64_t(uint32_t(vrow->value)));
    CmdSetPosition(h, setting, int32_t(vrow->value));
  }
  for (const PJL_COND_NODE* n = vrow->assignments; n; n = n->next) {
    if (n->settingId >= 1 && n->settingId <= EXC_LAST_SETTING_POSITION)
      StgSetValue(h->ctx, WORD(n->settingId), n->value);
    CmdSetPosition(h, n->settingId, int32_t(n->value));
  }
  // Passed as the asked change, so that the command's own new value is not counted as a side
  // effect. It has to be in the form CmdParseSetLine reads.
  std::string line = std::string("@PJL SET ") + row->pjlName + " = " + (vrow->text ? vrow->text : "") + " \r\n";
  RuleRefreshAfterApply(h->ctx);
  CmdRefreshPositions(h);
  if (CmdEmitCurrent(current.get(), h) != 0) return 0;
  if (CmdMergeChanged(changes.get(), h->baseText, current.text(), line.c_str()) != 0) return 0;
  return changes.length() == 0 ? 1 : 0;
}

// Tells what a number becomes once the rules have run, without keeping it. If the setting has no
// valid id or the store cannot be saved, the number comes back as given.
int32_t CmdProbeNumber(SETTING_CONTEXT* ctx, const PJL_COMMAND_ROW* row, int32_t number) {
  DWORD setting = DWORD(row->setting);
  if (!setting || setting > 0xFFFF) return number;
  StoreSnapshot store(ctx);
  if (!store.ok()) return number;
  if (row->form == PJL_FORM_IMAGE)
    StgSetOptionValue(ctx, WORD(setting), DWORD(number));
  else
    StgSetValue(ctx, WORD(setting), uint64_t(uint32_t(number)));
  RuleRefreshAfterApply(ctx);
  // The result is read before the snapshot's destructor puts the old store back, so it is the
  // probed value.
  return Stored(ctx, setting);
}

// Writes each text with its NUL and one more NUL after the last: A0 and A1 take 3 + 3 + 1 = 7
// bytes. An empty list adds nothing at all. Asking for available values costs one full trial per
// candidate row, each copying the whole store.
int CmdListValues(EXC_HANDLE h, const PJL_COMMAND_ROW* row, int onlyAvailable, PJL_TEXT_BUF* buf) {
  const PJL_VALUE_TABLE* t = CmdValueTable(row);
  bool any = false;
  for (uint64_t i = 0; t && i < t->count; ++i) {
    const PJL_VALUE_ROW& v = t->rows[i];
    bool chosen;
    if (!onlyAvailable)
      chosen = !(v.flags & PJL_VALUE_ALTERNATE) &&
               (!(row->use & PJL_USE_OPTION) || RuleMatchCodeConditions(h->ctx, v.condition));
    else
      chosen = (!(v.flags & PJL_VALUE_ALTERNATE) || v.condition) && CmdTryValue(h, row, &v);
    if (!chosen || !v.text) continue;
    if (CmdBufAppend(buf, v.text) != 0 || CmdBufAppendChar(buf, 0) != 0) return -1;
    any = true;
  }
  if (any && CmdBufAppendChar(buf, 0) != 0) return -1;
  return 0;
}

int CmdListNumberRange(EXC_HANDLE h, const PJL_COMMAND_ROW* row, int onlyAvailable, PJL_TEXT_BUF* buf) {
  const auto* record = row->form == PJL_FORM_IMAGE ? static_cast<const PJL_NUMBER_RECORD*>(row->values) : nullptr;
  if (onlyAvailable && record && !RuleMatchConditionChain(h->ctx, record->condition)) return 0;
  IMG_REF feature = CmdFindImageNode(h->ctx, DWORD(row->setting), DWORD(row->variant));
  IMG_REF numbers = NumberRecord(feature);
  if (!numbers) return 0;
  int32_t low = DFC_GET(numbers, NUMERIC_VALUE, minimum), high = DFC_GET(numbers, NUMERIC_VALUE, maximum);
  int32_t step = DFC_GET(numbers, NUMERIC_VALUE, number6);
  // The rules may pull a limit inwards under the current settings, so both ends are probed and the
  // values they settle at are listed. The step is not probed.
  if (onlyAvailable) {
    low = CmdProbeNumber(h->ctx, row, low);
    high = CmdProbeNumber(h->ctx, row, high);
  }
  // Low, high and step are written in the line's unit, each with a NUL, and one more NUL ends the
  // list: 1, 99 and 1 take 2 + 3 + 2 + 1 = 8 bytes.
  for (int32_t v : {low, high, step}) {
    if (CmdAppendImageValue(buf, h->ctx, feature, DWORD(row->setting), v, PJL_KIND_NUMBER) < 0 ||
        CmdBufAppendChar(buf, 0) != 0)
      return -1;
  }
  return CmdBufAppendChar(buf, 0);
}

int CmdGetPrinterValue(SETTING_CONTEXT* ctx, const PJL_COMMAND_ROW* row, int32_t size, char* buffer,
                       int32_t* needed) {
  std::string text;
  DWORD setting = DWORD(row->setting);
  if (row->form == PJL_FORM_IMAGE) {
    IMG_REF feature = CmdFindImageNode(ctx, setting, DWORD(row->variant));
    int64_t v = setting <= 0xFFFF ? StgGetOptionValue(ctx, WORD(setting), nullptr) : 0;
    if (!ImageValueText(ctx, feature, setting, v, row->valueKind, &text)) text.clear();
  } else if (const PJL_VALUE_ROW* v = CmdValueRow(nullptr, row, Stored(ctx, setting))) {
    text = v->text ? v->text : "";
  }
  // A value without text needs 0 bytes and ends with result 0 and the buffer untouched, so callers
  // must look at needed to notice it.
  int32_t need = text.empty() ? 0 : int32_t(text.size() + 1);
  if (needed) *needed = need;
  if (!need) return 0;
  // Result 1 means the buffer is missing or too small; nothing is copied, and needed already holds
  // the size for a second call.
  if (size < need || !buffer) return 1;
  std::memcpy(buffer, text.c_str(), size_t(need));
  return 0;
}
