// Read-only questions asked of a context's compiled image: nodes, options, defaults, rule rows,
// alternative definitions, printable areas, paper dimensions and font lists. The few queries that set a
// setting for a moment put back its bytes and its change marks before they return.
#include <algorithm>
#include <cstring>

#include "config/free_size.h"
#include "config/resource_strings.h"
#include "driverdata/img_image.h"
#include "driverdata/rule_eval.h"
#include "driverdata/rule_values.h"
#include "kvplat/devmode.h"
#include "settings/access.h"
#include "settings/context.h"
#include "settings/devmode.h"
#include "settings/model_tables.h"
#include "settings/library_hooks.h"
#include "settings/paper_geometry.h"
#include "settings/store.h"
#include "settings/units.h"

using dfc::Get;

namespace {

// Setting ids. The same number goes to ImgFindNode for the setting's node in the image and to the
// store calls for the value the context holds.
constexpr WORD kPaperSize = 8, kOrientation = 7, kResolution = 38;
constexpr WORD kOutPaperSize = 46, kFreeShortOver = 85, kFreeSizeWidth = 916, kFreeSizeLength = 917;
constexpr WORD kInputFreeSizeType = 1019;

// Null both for a null context and for one without an image, so a single test of the result covers
// both.
const BYTE* Image(SETTING_CONTEXT* ctx) { return ctx ? reinterpret_cast<const BYTE*>(ctx->image) : nullptr; }
// 0 when there is no image, so the loops over the list simply run no step and need no check of
// their own.
IMG_REF FeatureList(SETTING_CONTEXT* ctx) { return Image(ctx) ? Get<uint64_t>(Image(ctx), DFC_OFF(COMPILED_IMAGE_HEADER, FeatureList)) : 0; }

// Paper codes whose size is taken from the free-size settings or the DEVMODE instead of the page
// record of a paper option.
bool IsCustomCode(DWORD code) { return code == 256 || code == 448 || (code >= 384 && code <= 393); }

// Sets a setting for the duration of a query and puts back its stored bytes and its change marks.
class TemporaryValue {
 public:
  // The bytes, flags and storeModified are all saved before StgSetValue runs, since that call may
  // change each of them. A setting without a row or a value pointer leaves ptr_ null: nothing is
  // set, and the destructor then puts nothing back.
  TemporaryValue(SETTING_CONTEXT* ctx, WORD id, uint64_t value) : ctx_(ctx) {
    row_ = StgFindItem(ctx, id);
    BYTE* p = row_ ? StgGetValuePtr(ctx, row_) : nullptr;
    if (!p) return;
    ptr_ = p;
    // Four bytes are copied whatever the setting's width. For a narrower one the bytes behind it
    // are saved and put back too, so nothing else may write them while the object lives.
    std::memcpy(saved_, p, sizeof saved_);
    flags_ = row_->flags;
    modified_ = ctx->work ? ctx->work->storeModified : 0;
    StgSetValue(ctx, id, value);
  }
  // Writes the saved bytes straight through the pointer instead of through StgSetValue, which
  // would count as one more change. The pointer and the row must therefore stay valid for the
  // object's whole life. storeModified is restored last, so the saved value is the one that
  // stands.
  ~TemporaryValue() {
    if (!ptr_) return;
    std::memcpy(ptr_, saved_, sizeof saved_);
    row_->flags = flags_;
    StgNoteChangeStatesWritten(ctx_);
    if (ctx_->work) ctx_->work->storeModified = modified_;
  }

 private:
  SETTING_CONTEXT* ctx_;
  ITEM_DESC* row_ = nullptr;
  BYTE* ptr_ = nullptr;
  BYTE saved_[4] = {};  // the numeric settings this is used for are at most 4 bytes wide
  uint64_t flags_ = 0;
  DWORD modified_ = 0;
};

// The default rule over one node whose references are addresses (resolve = identity) or offsets.
template <class Resolve>
DWORD DefaultOfNode(IMG_REF node, Resolve resolve) {
  if (!node) return 0;
  uint16_t type = dfc::BaseType(DFC_GET(node, IMAGE_NODE, type));
  uint64_t first = DFC_GET(node, IMAGE_NODE, options);
  // For an option list the default is a position, not a value: index 2 follows next twice and
  // gives the third option's value. A list shorter than the index gives 0.
  if ((type & 0xFF) == 1) {
    WORD index = DFC_GET(node, IMAGE_NODE, defaultIndex);
    // The bytes of an option read here, up to the end of its value. Asking for no more lets a
    // short record at the very end of an image under construction still pass the check.
    constexpr size_t kOption = DFC_OFF(IMAGE_OPTION, value) + sizeof(WORD);
    IMG_REF o = resolve(first, kOption);
    for (WORD i = 0; o && i < index; ++i) o = resolve(DFC_GET(o, IMAGE_OPTION, next), kOption);
    return o ? DFC_GET_AS(WORD, o, IMAGE_OPTION, value) : 0;
  }
  // For the other types the options reference leads to one value record. When it does not resolve,
  // the test fails and control falls through to the final 0.
  IMG_REF value;
  if (type == dfc::kTypeBoolean && (value = resolve(first, sizeof(int32_t))))
    return DWORD(DFC_GET_AS(int32_t, value, BOOLEAN_VALUE, defaultValue));
  if (type == dfc::kTypeNumeric && (value = resolve(first, DFC_OFF(NUMERIC_VALUE, defaultValue) + sizeof(int32_t))))
    return DWORD(DFC_GET(value, NUMERIC_VALUE, defaultValue));
  // Widened as an unsigned 16-bit number, so a stored -1 comes out as 65535, while the two cases
  // above would give 4294967295.
  if (type == dfc::kTypeString && (value = resolve(first, sizeof(int16_t))))
    return uint16_t(DFC_GET(value, STRING_VALUE, defaultValue));
  return 0;
}

// The paper-size node's option with the paper code, 0 when none.
IMG_REF FindPaperOption(IMG_REF node, DWORD code) {
  // Only the low 16 bits of the code count: 65545 finds the option with value 9. The first match
  // in list order wins.
  for (IMG_REF o = ImgNodeOptions(node); o; o = ImgNext(o))
    if (ImgOptionValue(o) == WORD(code)) return o;
  return 0;
}

// The option value of the setting a node describes, found by its UI item key.
DWORD NodeSettingOption(SETTING_CONTEXT* ctx, IMG_REF node) {
  // Gives the value in the image's option numbering, the one FindPaperOption compares with; 0 when
  // no setting has the node's key.
  ITEM_DESC* row = StgFindItemByKey(ctx, ImgNodeKey(node));
  return row ? StgGetItemOptionValue(ctx, row) : 0;
}
// Gives the value as the store keeps it, which can differ from the option value (StgMapFromOption
// turns one into the other). The custom paper codes are tested against this form.
uint64_t NodeSettingStored(SETTING_CONTEXT* ctx, IMG_REF node) {
  ITEM_DESC* row = StgFindItemByKey(ctx, ImgNodeKey(node));
  return row ? StgReadValue(ctx, row) : 0;
}

// A custom size in 1200-dpi dots as 0.1 mm, rounded up like every length shown from dots.
LONG DotsToLength(uint64_t dots) {
  // Read as a signed 32-bit number, so zero and values with the top bit set give 0. 1200 dots are
  // one inch and give 254.
  int32_t d = int32_t(dots);
  return d > 0 ? LONG(StgDotsToLength(STG_UNIT_METRIC, DWORD(d), 1200)) : 0;
}

void Swap(LONG size[2]) {
  LONG t = size[0];
  size[0] = size[1];
  size[1] = t;
}

bool Landscape(SETTING_CONTEXT* ctx) { return StgGetValue(ctx, kOrientation, nullptr) == 2; }

}  // namespace

// ---- nodes ------------------------------------------------------------------------------------------------

IMG_REF ImgFindNode(SETTING_CONTEXT* ctx, WORD id) {
  // A setting with a header slot is answered by one read, any other by a walk that returns the
  // first node with its id. Id 0 is refused up front, so a node without a setting id is never
  // taken for a match.
  const BYTE* image = Image(ctx);
  if (!image || id == 0) return 0;
  int slot = dfc::SlotIndex(id);
  if (slot >= 0) return Get<uint64_t>(image, dfc::SlotOffset(slot));
  for (IMG_REF n = FeatureList(ctx); n; n = ImgNext(n))
    if (ImgNodeSettingId(n) == id) return n;
  return 0;
}

IMG_REF ImgGetRuleRow(SETTING_CONTEXT* ctx, WORD id) { return ImgNodeRule(ImgFindNode(ctx, id)); }
WORD ImgGetNodeTypeCommon(SETTING_CONTEXT* ctx, WORD id) { return dfc::BaseType(ImgNodeType(ImgFindNode(ctx, id))); }
// The type word whole, without the reduction by BaseType.
WORD ImgGetNodeFlags(SETTING_CONTEXT* ctx, WORD id) { return ImgNodeType(ImgFindNode(ctx, id)); }

// References of a relocated image are addresses already, so resolve hands them back as they are
// and ignores the size asked for.
DWORD ImgGetDefaultValue(SETTING_CONTEXT* ctx, WORD id) {
  return DefaultOfNode(ImgFindNode(ctx, id), [](uint64_t v, size_t) { return v; });
}

DWORD ImgGetDefaultOf(WORD id, const BYTE* base, size_t length) {
  // Answers only for settings with a header slot; the feature list is not walked here, so any
  // other setting gives 0.
  int slot = dfc::SlotIndex(id);
  if (!base || length < dfc::kHeaderSize || slot < 0) return 0;
  // Offsets of the image under construction: each must leave room for the record read there.
  auto resolve = [base, length](uint64_t off, size_t need) -> uint64_t {
    // off < length is tested before the subtraction, which could otherwise wrap to a huge number.
    // With need 10, an offset 5 bytes before the end gives 0, and so does offset 0, the empty
    // reference.
    return off >= dfc::kHeaderSize && off < length && length - off >= need ? uint64_t(uintptr_t(base + off)) : 0;
  };
  return DefaultOfNode(resolve(Get<uint64_t>(base, dfc::SlotOffset(slot)), DFC_OFF(IMAGE_NODE, defaultIndex) + 2), resolve);
}

IMG_REF ImgGetOptionList(SETTING_CONTEXT* ctx, WORD id, WORD* defaultIndex) {
  IMG_REF node = ImgFindNode(ctx, id);
  if (!node) return 0;
  // Written only for a type with the low bit set. In every other case the caller's variable keeps
  // its value, so it has to be initialized before the call.
  if ((ImgNodeType(node) & 1) && defaultIndex) *defaultIndex = DFC_GET(node, IMAGE_NODE, defaultIndex);
  return ImgNodeOptions(node);
}

int ImgCountList(IMG_REF first) {
  int n = 0;
  for (IMG_REF o = first; o; o = ImgNext(o)) ++n;
  return n;
}

int ImgGetOptionCount(SETTING_CONTEXT* ctx, WORD id) {
  IMG_REF node = ImgFindNode(ctx, id);
  // -1 tells a setting the image does not have from one that has no options to count.
  if (!node) return -1;
  WORD type = dfc::BaseType(ImgNodeType(node));
  // The options reference of these types leads to a single value record, not to a list, so it must
  // not be walked.
  if (type == dfc::kTypeBoolean || type == dfc::kTypeNumeric || type == dfc::kTypeString) return 0;
  return ImgCountList(ImgNodeOptions(node));
}

// Picks the definition of a setting that its rules allow now. Bit 1 of which rejects a node whose
// row RuleIsRowExcluded reports, bit 2 one for which RuleEvalSecond holds; 3 rejects on either.
// With neither bit the first node is returned untested.
IMG_REF ImgFindNodeVariant(SETTING_CONTEXT* ctx, WORD id, int which) {
  IMG_REF node = ImgFindNode(ctx, id);
  if (!node) return 0;
  if (!(which & 3)) return node;
  auto holds = [&](IMG_REF n) {
    IMG_REF row = ImgNodeRule(n);
    return ((which & 1) && RuleIsRowExcluded(ctx, row, 0)) || ((which & 2) && RuleEvalSecond(ctx, row, 0));
  };
  if (!holds(node)) return node;
  // The alternatives are the list's nodes of the same id with variant 0, tried in list order. When
  // all are rejected the result is 0, so callers must expect 0 even for a setting the image has.
  for (IMG_REF n = FeatureList(ctx); n; n = ImgNext(n))
    if (ImgNodeSettingId(n) == id && DFC_GET(n, IMAGE_NODE, variant) == 0 && !holds(n)) return n;
  return 0;
}

IMG_REF ImgFindActiveNode(SETTING_CONTEXT* ctx, WORD id) {
  if (!ImgHasActiveVariant(id)) return ImgFindNode(ctx, id);
  // The rules are evaluated with setting 1019 at 1. The object must live until the return value is
  // computed; its destructor then restores the setting.
  TemporaryValue t(ctx, kInputFreeSizeType, 1);
  return ImgFindNodeVariant(ctx, id, 1);
}

IMG_REF ImgFindNodeOfRow(SETTING_CONTEXT* ctx, int row) {
  // A row outside the dictionary gives 0, like a setting without a node.
  if (!ctx || !ctx->dictionary || row < 0 || row >= ctx->dictionary->count) return 0;
  return ImgFindActiveNode(ctx, WORD(ctx->dictionary->rows[row].id));
}

ImgUnslottedNodes::ImgUnslottedNodes(SETTING_CONTEXT* ctx) : image_(Image(ctx)) {
  for (IMG_REF n = FeatureList(ctx); n; n = ImgNext(n)) {
    WORD id = WORD(ImgNodeSettingId(n));
    if (id && dfc::SlotIndex(id) < 0) nodes_.emplace_back(id, n);
  }
  // The sort has to be stable: nodes with equal ids keep their list order, so the lookup finds the
  // same first node as the walk in ImgFindNode.
  std::stable_sort(nodes_.begin(), nodes_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

IMG_REF ImgUnslottedNodes::Unslotted(WORD id) const {
  // lower_bound stops at the first entry not below id, which may be the end or a larger id; both
  // mean the setting has no node.
  auto it = std::lower_bound(nodes_.begin(), nodes_.end(), id, [](const auto& e, WORD v) { return e.first < v; });
  return it != nodes_.end() && it->first == id ? it->second : 0;
}

DWORD ImgUnslottedNodes::DefaultValue(WORD id) const {
  return DefaultOfNode(Find(id), [](uint64_t v, size_t) { return v; });
}

// Searches by UI item key, which is not the setting id, so the header slots cannot help and the
// list is always walked.
IMG_REF ImgFindNodeByKey(SETTING_CONTEXT* ctx, WORD key) {
  for (IMG_REF n = FeatureList(ctx); n; n = ImgNext(n))
    if (ImgNodeKey(n) == key) return n;
  return 0;
}
IMG_REF ImgFindNodeByKey2(SETTING_CONTEXT* ctx, WORD key) { return ImgFindNodeByKey(ctx, key); }

// The text lies inside the image: it is not the caller's to free and is valid only while the
// context holds that image.
const WCHAR* ImgGetUIResDLLName(SETTING_CONTEXT* ctx) {
  const BYTE* image = Image(ctx);
  return image ? reinterpret_cast<const WCHAR*>(Get<uint64_t>(image, DFC_OFF(COMPILED_IMAGE_HEADER, UIResDLLName))) : nullptr;
}

// ---- papers ---------------------------------------------------------------------------------------------

int ImgFindPaperArea(SETTING_CONTEXT* ctx, IMG_RECT* rect, LONG pair[2], DWORD paper) {
  IMG_REF node = ImgFindNode(ctx, kPaperSize);
  if (!node || !rect) return 0;
  WORD resolution = WORD(StgGetOptionValue(ctx, kResolution, nullptr));
  WORD orientation = WORD(StgGetOptionValue(ctx, kOrientation, nullptr));
  IMG_REF option = FindPaperOption(node, paper);
  if (!option) return 0;
  IMG_REF areas = DFC_GET(option, IMAGE_OPTION_PAGE, areas);
  // An area with key 0 applies unconditionally. Otherwise the setting with that key must have the
  // given option value; a key without a setting rules the area out.
  auto matches = [&](IMG_REF a) {
    WORD key = DFC_GET(a, PAGE_AREA, conditionKey);
    if (key == 0) return true;
    ITEM_DESC* row = StgFindItemByKey(ctx, key);
    return row && WORD(StgGetItemOptionValue(ctx, row)) == WORD(DFC_GET(a, PAGE_AREA, conditionValue));
  };
  // The first pass wants the exact orientation, the second takes any. By then only areas of
  // another orientation can still match, so their sides are exchanged. An area with left 30, top
  // 50, width 2000 and length 2900 gives 30, 50, 2030, 2950 in the first pass and 50, 30, 2950,
  // 2030 in the second.
  for (int pass = 0; pass < 2; ++pass) {
    for (IMG_REF a = areas; a; a = ImgNext(a)) {
      dfc::PAGE_AREA r;
      std::memcpy(&r, (const void*)a, sizeof r);
      if (WORD(r.resolution) != resolution || (pass == 0 && WORD(r.orientation) != orientation) || !matches(a))
        continue;
      if (pass == 0) {
        *rect = {r.left, r.top, r.left + r.width, r.top + r.length};
        if (pair) pair[0] = r.valueA, pair[1] = r.valueB;
      } else {  // a row of the other orientation, transposed
        *rect = {r.top, r.left, r.top + r.length, r.left + r.width};
        if (pair) pair[0] = r.valueB, pair[1] = r.valueA;
      }
      return 1;
    }
  }
  return 0;
}

int ImgGetPaperArea(SETTING_CONTEXT* ctx, IMG_RECT* rect, LONG pair[2], DWORD paper) {
  return ImgFindPaperArea(ctx, rect, pair, paper);
}

int ImgGetPaperSizeOf(SETTING_CONTEXT* ctx, LONG size[2], WORD id) {
  IMG_REF node = ImgFindNode(ctx, kPaperSize);
  if (!node || !size) return 0;
  // With id 0 the code comes from the paper-size setting itself, otherwise from the setting named.
  DWORD code = id ? StgGetOptionValue(ctx, id, nullptr) : NodeSettingOption(ctx, node);
  IMG_REF option = FindPaperOption(node, code);
  if (!option) return 0;
  size[0] = DFC_GET(option, IMAGE_OPTION_PAGE, width);
  size[1] = DFC_GET(option, IMAGE_OPTION_PAGE, length);
  // The image keeps sizes upright: 2100 by 2970 becomes 2970 by 2100 in landscape.
  if (Landscape(ctx)) Swap(size);
  return 1;
}

int ImgGetCustomPaperSizeCommon(SETTING_CONTEXT* ctx, LONG size[2], DWORD code, int oriented) {
  if (!size) return 0;
  int slot = CfgFreeSizePaperToIndex(code, ctx);
  // Reads whatever the free-size settings hold at that moment, so the slot calls have to come
  // before it.
  auto slotSize = [&] {
    size[0] = DotsToLength(StgGetValue(ctx, kFreeSizeWidth, nullptr));
    size[1] = DotsToLength(StgGetValue(ctx, kFreeSizeLength, nullptr));
  };
  // The stored size is returned as it is, without regard to the orientation.
  if (!oriented) {
    if (code == 448)
      CfgLoadBuiltinFreeSize(ctx, code, slot);
    else
      CfgSelectFreeSizeSlot(ctx, slot);
    slotSize();
    return 1;
  }
  const BYTE* dm = ctx && ctx->store ? ctx->store->bytes : nullptr;
  // Without a store no field counts as set, which rules out the first branch below.
  DWORD fields = dm ? Get<DWORD>(dm, DM_OFF_FIELDS) : 0;
  if ((fields & DM_PAPERSIZE) && StgGetValue(ctx, kPaperSize, nullptr) != 256) {
    CfgLoadBuiltinFreeSize(ctx, code, slot);
    CfgSelectFreeSizeSlot(ctx, slot);
    slotSize();
    if (Landscape(ctx)) Swap(size);
  } else if (StgGetValue(ctx, kFreeShortOver, nullptr) == 1) {
    CfgLoadBuiltinFreeSize(ctx, code, slot);
    slotSize();
    if (Landscape(ctx)) Swap(size);
  } else if (const DEVMODEW* own = StgGetDevmode(ctx)) {
    // The DEVMODE's own size whole, however long: its public sides hold no more than 16 bits of it.
    LONG dots[2] = {0, 0};
    // Here the sides come from the DEVMODE instead of the free-size settings, and they are not
    // swapped for landscape.
    StgDevmodeSizeDots(ctx, own, &dots[0], &dots[1]);
    size[0] = StgSideLength(STG_UNIT_METRIC, dots[0]);
    size[1] = StgSideLength(STG_UNIT_METRIC, dots[1]);
  }
  return 1;
}
int ImgGetCustomPaperSizeOriented(SETTING_CONTEXT* ctx, LONG size[2], DWORD code) {
  return ImgGetCustomPaperSize(ctx, size, code, 1);
}
int ImgGetCustomPaperSizeStored(SETTING_CONTEXT* ctx, LONG size[2], DWORD code) {
  return ImgGetCustomPaperSize(ctx, size, code, 0);
}

int ImgGetCurrentPaperSize(SETTING_CONTEXT* ctx, LONG size[2]) {
  IMG_REF node = ImgFindNode(ctx, kPaperSize);
  if (!node) return 0;
  // The stored value decides between the two ways; ImgGetPaperSizeOf then reads the option value
  // for itself.
  DWORD code = DWORD(NodeSettingStored(ctx, node));
  return IsCustomCode(code) ? ImgGetCustomPaperSizeOriented(ctx, size, code) : ImgGetPaperSizeOf(ctx, size, 0);
}

int ImgGetOutPaperSize(SETTING_CONTEXT* ctx, LONG size[2]) {
  DWORD out = DWORD(StgGetValue(ctx, kOutPaperSize, nullptr));
  // Code 1024 stands for no output size of its own: the current paper's size is the answer.
  if (out == 1024) return ImgGetCurrentPaperSize(ctx, size);
  if (IsCustomCode(out)) return ImgGetCustomPaperSizeStored(ctx, size, out);
  // Any other code is put in place of the paper size for the moment, so the current-size query
  // answers for it, orientation included. The setting is back when the function returns.
  TemporaryValue t(ctx, kPaperSize, out);
  return ImgGetCurrentPaperSize(ctx, size);
}

DWORD ImgFindPaperBySize(SETTING_CONTEXT* ctx, LONG w, LONG h, int tolerant) {
  IMG_REF node = ImgFindNode(ctx, kPaperSize);
  if (!node) return 0;
  // Compared as 32-bit numbers: papers beyond 3276.7 mm stay comparable.
  const int64_t t = tolerant ? 17 : 0;
  // The tolerance goes upward only: for a paper 2100 wide, 2100 to 2117 fit and 2099 does not.
  auto in = [t](int64_t v, int64_t lo) { return v >= lo && v <= lo + t; };
  ITEM_DESC* row = StgFindItem(ctx, ImgNodeSettingId(node));
  for (IMG_REF o = ImgNodeOptions(node); o; o = ImgNext(o)) {
    int64_t width = DFC_GET(o, IMAGE_OPTION_PAGE, width), length = DFC_GET(o, IMAGE_OPTION_PAGE, length);
    // Both sides must fit, in either order, so 2970 by 2100 finds a paper of 2100 by 2970. The
    // first acceptable option in list order wins, even if a later one is closer.
    if (!((in(w, width) && in(h, length)) || (in(h, width) && in(w, length)))) continue;
    DWORD code = row ? StgMapFromOption(ctx, row, ImgOptionValue(o)) : ImgOptionValue(o);
    // The code is tested as a value of the output paper size, not of the paper size whose options
    // are searched.
    if (RuleTestValue(kOutPaperSize, code, ctx) != 1) continue;
    // These codes are passed over even when the size in their option fits, and the search goes on.
    if (code == 256 || (code >= 384 && code <= 393)) continue;
    return code;
  }
  return 0;
}

// ---- fonts -------------------------------------------------------------------------------------------------

namespace {
// Returns a new block that the caller owns, or null. count is zeroed first, so each early return
// leaves it at 0.
DEVICE_FONT_REC* CopyFonts(SETTING_CONTEXT* ctx, uint32_t arrayField, uint32_t countField, int* count) {
  if (count) *count = 0;
  const BYTE* image = Image(ctx);
  if (!image) return nullptr;
  int32_t n = Get<int32_t>(image, countField);
  IMG_REF arr = Get<uint64_t>(image, arrayField);
  if (n <= 0 || !arr) return nullptr;
  auto* out = static_cast<DEVICE_FONT_REC*>(StgAllocZero(DWORD(n) * sizeof(DEVICE_FONT_REC)));
  if (!out) return nullptr;
  for (int32_t i = 0; i < n; ++i) {
    IMG_REF f = Get<uint64_t>((const void*)arr, 8 * size_t(i));
    // The block was allocated zeroed, so records from an empty reference on keep id 0 and an empty
    // name; count still includes them.
    if (!f) break;
    out[i].id = DWORD(DFC_GET(f, FONT_ENTRY, id));
    CfgAnsiToWide(out[i].name, reinterpret_cast<const char*>(DFC_GET(f, FONT_ENTRY, name)), 32);
  }
  if (count) *count = n;
  return out;
}
}  // namespace

// Plain byte offsets into the image header: the reference arrays at 15920 and 15928, their 32-bit
// counts at 15944 and 15948. They must move together with the header's layout.
DEVICE_FONT_REC* ImgCopyDeviceFonts(SETTING_CONTEXT* ctx, int* count) { return CopyFonts(ctx, 15920, 15944, count); }
DEVICE_FONT_REC* ImgCopyCartridgeFonts(SETTING_CONTEXT* ctx, int* count) {
  return CopyFonts(ctx, 15928, 15948, count);
}

// Returns a new block the caller owns. Unlike the font lists above, count is not touched when the
// result is null.
FONT_SUBST_REC* ImgCopyFontSubstitutions(SETTING_CONTEXT* ctx, int* count) {
  IMG_REF node = 0;
  for (IMG_REF n = FeatureList(ctx); n; n = ImgNext(n))
    if (ImgNodeType(n) == dfc::kTypeFontTbl) {
      node = n;
      break;
    }
  if (!node) return nullptr;
  // Only the first option with a positive count is copied; lists in later options are not merged
  // into it.
  for (IMG_REF o = ImgNodeOptions(node); o; o = ImgNext(o)) {
    int32_t n = DFC_GET(o, IMAGE_OPTION_FONT, count);
    if (n <= 0) continue;
    IMG_REF tt = DFC_GET(o, IMAGE_OPTION_FONT, trueTypeNames), dev = DFC_GET(o, IMAGE_OPTION_FONT, deviceNames);
    auto* out = static_cast<FONT_SUBST_REC*>(StgAllocZero(DWORD(n) * sizeof(FONT_SUBST_REC)));
    if (!out) return nullptr;
    // The two arrays run in parallel: entry i of one names the substitute for entry i of the
    // other.
    for (int32_t i = 0; i < n; ++i) {
      CfgAnsiToWide(out[i].trueTypeName, reinterpret_cast<const char*>(Get<uint64_t>((const void*)tt, 8 * size_t(i))), 32);
      CfgAnsiToWide(out[i].deviceName, reinterpret_cast<const char*>(Get<uint64_t>((const void*)dev, 8 * size_t(i))), 32);
    }
    if (count) *count = n;
    return out;
  }
  return nullptr;
}

// ---- resolutions ------------------------------------------------------------------------------------------

const RESOLUTION_ROW* ImgFindResolutionRow(DWORD code) {
  if (code == 0) return nullptr;
  // A row with code 0 ends the table, which is why code 0 is refused before the search. The result
  // points into the table itself.
  for (const RESOLUTION_ROW* r = StgGetResolutionTable(); r && r->code; ++r)
    if (r->code == code) return r;
  return nullptr;
}
