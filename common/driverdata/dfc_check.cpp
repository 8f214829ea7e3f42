// The data-file author's check (dfc_check.h). It only watches: it runs the compiler's own reader and
// dispatcher and compares what each statement left in the compile record with what the statement asked
// for, so it can never disagree with the driver about what was taken.
#include "driverdata/dfc_check.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "driverdata/dfc_internal.h"
#include "settings/item_records.h"

namespace dfc {

namespace {

// A finding while the check runs: the line whose fault caused it, when another line did.
struct Finding {
  CheckFinding f;
  // Stays 0 for a finding that stands on its own. Any other value makes MergeRepeats fold the
  // finding under that line instead of listing it.
  int cause = 0;
};

// ---- small text helpers -----------------------------------------------------------------------------
std::vector<std::string> Words(const std::string& s) {
  // Braces come out as words of their own even when glued to text, so "a{b}" gives a, {, b, }.
  // Quotes mean nothing here: a quoted text with blanks falls into several words, the first
  // starting and the last ending with the quote mark.
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '{' || c == '}') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
      if (c == '{' || c == '}') out.push_back(std::string(1, c));
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// The words of a rule list statement, without its braces.
std::vector<std::string> ListFields(const std::string& value) {
  std::vector<std::string> out;
  for (auto& w : Words(value))
    if (w != "{" && w != "}") out.push_back(w);
  return out;
}

// Entries of an IDList: the number of "{" after the list's own opening brace.
int IdListEntries(const std::string& value) {
  // The first brace belongs to the list itself and is not counted; a value without any brace has
  // no entries.
  size_t open = value.find('{');
  if (open == std::string::npos) return 0;
  int n = 0;
  bool quoted = false;
  for (size_t i = open + 1; i < value.size(); ++i) {
    char c = value[i];
    // Inside quotes '%' takes the next character with it, so an escaped quote does not end the
    // text. In { {a "x%"{"} {b} } the brace after the escaped quote is still quoted, and the
    // answer is 2.
    if (c == '%' && quoted) {
      ++i;
      continue;
    }
    if (c == '"') quoted = !quoted;
    if (!quoted && c == '{') ++n;
  }
  return n;
}

// The empty string is not a number, and neither is one with a sign; callers that allow a minus
// strip it first.
bool IsDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// A null node counts as 0, so Before can take its snapshot while no feature is open.
int CountOptions(const CR_NODE* n) {
  int c = 0;
  for (const CR_OPTION* o = n ? n->options : nullptr; o; o = o->next) ++c;
  return c;
}

// Null when the node is null or no option has the value, which lets callers pass the result of a
// node lookup unchecked.
const CR_OPTION* FindOption(const CR_NODE* n, uint16_t value) {
  for (const CR_OPTION* o = n ? n->options : nullptr; o; o = o->next)
    if (o->value == value) return o;
  return nullptr;
}

int CountAreas(const CR_OPTION* o) {
  int c = 0;
  for (const CR_AREA* a = o ? o->areas : nullptr; a; a = a->next) ++c;
  return c;
}

// An entry of kind 3 counts as one and adds what its own block holds, in both branches. A then
// list with one plain entry and one of kind 3 whose block holds two entries gives 1 + 1 + 2 = 4.
// AfterCommandGroup compares this with the Type and Command words it finds in the text.
int CountEntries(const CR_BLOCK* b) {
  if (!b) return 0;
  int c = 0;
  for (const CR_ENTRY* e = b->thenList; e; e = e->next) c += 1 + (e->kind == 3 ? CountEntries(e->block) : 0);
  for (const CR_ENTRY* e = b->elseList; e; e = e->next) c += 1 + (e->kind == 3 ? CountEntries(e->block) : 0);
  return c;
}

// The statement keywords of the grammar (option and Default lines take the feature's name instead).
bool IsKnownKeyword(const char* word) {
  // The comparison is case-sensitive. DfcClassifyDataFile uses the list too: a file counts as text
  // once one readable statement has a keyword from here, so a keyword added to the dispatcher
  // belongs in this table as well.
  static const char* kKeywords[] = {"FileVersion",   "OpenUI",        "CloseUI",     "NumericValue", "StringValue",
                                    "PageValue",     "PageMMValue",   "SlotPaper",   "OptionCommand", "CommandGroup",
                                    "DeviceFonts",   "FontCartridge", "TTFS",        "CommandString", "Judge",
                                    "Item",          "Action",        "Transact",    "AlertAction",  "Alert",
                                    "Exclusive",     "UIResDLLName",  "ExcDepDLLName"};
  for (const char* k : kKeywords)
    if (std::strcmp(word, k) == 0) return true;
  return false;
}

// ---- the checker ---------------------------------------------------------------------------------------
class Checker {
 public:
  // The record and the bytes are borrowed and must outlive the checker. Statement or Malformed is
  // called for the statements in file order, then Finish once: state such as the open feature and
  // the lost features builds up from one call to the next.
  Checker(COMPILE_RECORD& rec, const uint8_t* bytes, size_t length) : rec_(rec), bytes_(bytes), length_(length) {}

  // Public because DfcCheckDataFile adds a finding of its own and hands the whole list to
  // MergeRepeats at the end.
  std::vector<Finding> findings;

  // A finding at the current statement; cause: the earlier line whose fault brought it about, or 0.
  void Report(const std::string& reason, int cause = 0) {
    // An explicit cause wins over the one found for the whole statement. When both are 0 the fault
    // is the line's own.
    findings.push_back({{line_, head_, reason}, cause ? cause : causeOfStatement_});
  }
  // A warning carries no cause even in a statement that has one, so it is not folded away under
  // another line.
  void Warn(const std::string& reason) { findings.push_back({{line_, head_, reason, true}, 0}); }

  // A statement as the reader cut it, before the dispatcher changes its tokens.
  void Statement(int line, const std::string& head, STATEMENT_TOKENS& t) {
    line_ = line;
    head_ = head;
    // After works from these copies, since the tokens may no longer hold the text once the
    // dispatcher has run. Keyword and option words end at their NUL, while the value is copied by
    // its length.
    kw_ = t.keyword.bytes ? t.keyword.bytes : "";
    opt_ = t.option.bytes ? t.option.bytes : "";
    opt2_ = t.option2.bytes ? t.option2.bytes : "";
    value_ = t.value.bytes ? std::string(t.value.bytes, t.value.length) : "";
    // CloseUI turns the stored default into a position: check it while it is still a value.
    if (kw_ == "CloseUI") CheckDefaultAtClose();
    // The option lines and Default line of a feature that was not taken are consequences of its OpenUI.
    auto lost = lostFeatures_.find(kw_.compare(0, 7, "Default") == 0 ? kw_.substr(7) : kw_);
    // A Default line was looked up by what follows its first seven letters, so DefaultX finds the
    // loss recorded for X.
    causeOfStatement_ = lost == lostFeatures_.end() ? 0 : lost->second;
    // Every statement up to the CloseUI of a feature that was not taken leans on that OpenUI.
    if (!causeOfStatement_ && !rec_.featureOpen) causeOfStatement_ = lastLostOpen_;
    // Cleared only after the CloseUI itself has taken its cause: the closing line still belongs to
    // the lost feature, the next statement does not.
    if (kw_ == "CloseUI") lastLostOpen_ = 0;
    Before();
    // The dispatcher appends to the repeats of the record, so whatever lies beyond this size
    // afterwards came from this statement.
    const size_t repeatsBefore = rec_.repeats.size();
    int result = DfcDispatchStatement(rec_, t);
    // A rule that repeats a number is told as such: the driver refuses the whole file for it.
    for (size_t i = repeatsBefore; i < rec_.repeats.size(); ++i)
      Report(DfcRepeatReason(rec_.repeats[i], bytes_, length_) + "; the driver refuses the file");
    // A statement already told as a repeat gets no second finding for the same fault. Exclusive
    // goes on all the same, so that the references in its rows are checked and noted for Finish.
    if (rec_.repeats.size() == repeatsBefore || kw_ == "Exclusive") After(result);
    // Once no feature is open, an earlier malformed CloseUI can no longer explain why a later
    // OpenUI is refused.
    if (!rec_.featureOpen) unclosedAt_ = 0;
  }

  void Finish() {
    line_ = 0;
    head_ = "(end of file)";
    if (rec_.featureOpen) Report("feature " + rec_.openFeature + " is never closed by CloseUI");
    // Numbered references whose statement does not exist leave 0 in the image.
    for (auto& [key, where] : numberRefs_) {
      int kind = key.first;
      int32_t number = key.second;
      if (!NumberExists(kind, number)) {
        line_ = where.first;
        head_ = where.second;
        Report(std::string("no ") + kRuleKindNames[kind] + " statement numbered " + std::to_string(number) +
               "; the reference is left 0");
      }
    }
    // A CommandGroup may name a CommandString that follows it, so the numbers are gathered after
    // the last statement and looked up in one go.
    std::set<int32_t> strings;
    for (const COMMAND_STRING* s = rec_.commandStrings.head; s; s = s->next) strings.insert(s->number);
    for (auto& [number, where] : stringRefs_)
      if (!strings.count(number)) {
        line_ = where.first;
        head_ = where.second;
        Report("StringType " + std::to_string(number) + " names no CommandString; the entry writes nothing");
      }
    // Rows with this symbol's key are exempt from the test below; they need no feature node.
    uint16_t convertId = 0, convertKey = 0;
    Sym("QDV_ConvertDevmode", &convertId, &convertKey);
    for (const CR_RULE_ROW* row = rec_.exclusive.head; row; row = row->next)
      if (row->key && row->key != convertKey && !rec_.FirstNodeOfKey(row->key)) {
        const ITEM_SYMBOL* sym = StgFindSymbolByKey(row->key);
        line_ = 0;
        head_ = "(end of file)";
        // The text of the number lives until the end of this full expression. Moving the choice
        // into a separate pointer variable would leave it dangling for a key without a symbol.
        Report(std::string("the rule row of ") + (sym ? sym->name : std::to_string(row->key).c_str()) +
               " belongs to no feature; nothing reads it");
      }
    // Judges are kept in a list of their own, apart from the numbered statements, so both places
    // are asked before the Exclusive rows are called dropped.
    bool anyRule = rec_.judges.head != nullptr;
    for (int k = kItem; k <= kAlert; ++k) anyRule = anyRule || rec_.statements[k].head != nullptr;
    if (rec_.exclusive.head && !anyRule) {
      line_ = 0;
      head_ = "(end of file)";
      Report("Exclusive rows are dropped: the file has no other rule statement");
    }
  }

 private:
  COMPILE_RECORD& rec_;
  const uint8_t* bytes_;
  size_t length_;
  // Position of the statement being checked, copied into a finding by Report and Warn.
  int line_ = 0;
  std::string head_, kw_, opt_, opt2_, value_;
  // State captured before dispatch.
  bool featureOpenBefore_ = false;
  CR_NODE* node_ = nullptr;  // the feature's first node (option data)
  CR_NODE* exact_ = nullptr; // the node with the current key and variant
  int optionsBefore_ = 0;
  const CR_RULE_ROW* exclusiveTailBefore_ = nullptr;
  // A tail that is the same after dispatch means that the statement added nothing to its list,
  // even when the dispatcher reported success.
  const RULE_STATEMENT* statementTailBefore_[kRuleKinds] = {};
  const JUDGE_DEF* judgeTailBefore_ = nullptr;
  int areasBefore_ = 0;
  const CR_OPTION* targetOption_ = nullptr;
  size_t featuresBefore_ = 0;
  // Defaults named by Default lines, checked when the feature closes.
  std::map<const CR_NODE*, std::string> pendingDefault_;
  // Kind and number of a referenced statement, with the line and text of the first place that
  // named it.
  std::map<std::pair<int, int32_t>, std::pair<int, std::string>> numberRefs_;
  std::map<int32_t, std::pair<int, std::string>> stringRefs_;
  // Names of option values as this file wrote them, to name a value in a message.
  std::map<uint16_t, std::string> enumNames_;
  // First line that lost an option of a feature node, and OpenUI lines of features not taken.
  std::map<const CR_NODE*, int> lostOptions_;
  // Keyed by the feature name without its '*', the way option lines write it. The line kept is the
  // root cause, which may lie before the OpenUI itself.
  std::map<std::string, int> lostFeatures_;
  std::map<uint16_t, int> lostFeatureKeys_;  // item key of a lost feature -> its cause
  int causeOfStatement_ = 0;
  int unclosedAt_ = 0;  // a malformed CloseUI left the open feature open
  int lastLostOpen_ = 0;  // OpenUI not taken, until the next CloseUI

  // Falls back to the decimal number when the file has not used a name for the value. AfterJudge
  // compares the answer with that number to see whether a name was found.
  std::string NameOf(uint16_t value) const {
    auto it = enumNames_.find(value);
    return it == enumNames_.end() ? std::to_string(value) : it->second;
  }
  // Looks first for a lost option line of this node, then for a lost feature with the same item
  // key. It answers 0 for a null node or when nothing was lost, and Report then falls back on the
  // cause of the statement.
  int LostOptionLine(const CR_NODE* n) const {
    auto it = lostOptions_.find(n);
    if (it != lostOptions_.end()) return it->second;
    auto k = n ? lostFeatureKeys_.find(n->key) : lostFeatureKeys_.end();
    return k == lostFeatureKeys_.end() ? 0 : k->second;
  }
  // The line a fault of the current statement goes back to: its own, or the line that caused it.
  int Root() const { return causeOfStatement_ ? causeOfStatement_ : line_; }

 public:
  // A statement the reader could not cut; a malformed CloseUI leaves its feature open.
  void Malformed(int line, const std::string& head, const std::string& reason) {
    // Does not go through Report, because line_ and head_ still describe the statement before this
    // one.
    findings.push_back({{line, head, reason}, 0});
    // Only the first malformed CloseUI is kept: it is the one that left the feature open, and the
    // later OpenUI lines are blamed on it.
    if (head.compare(0, 8, "*CloseUI") == 0 && rec_.featureOpen && !unclosedAt_) unclosedAt_ = line;
  }

 private:
  bool Sym(const std::string& n, uint16_t* id = nullptr, uint16_t* key = nullptr) const {
    uint16_t a, b;
    return rec_.FindSymbol(n.c_str(), id ? id : &a, key ? key : &b);
  }
  bool Enum(const std::string& n, uint16_t* v = nullptr) {
    uint16_t a;
    uint16_t* out = v ? v : &a;
    if (!rec_.FindEnum(n.c_str(), out)) return false;
    // Looking a name up also teaches NameOf how this file writes the value, so some callers use
    // Enum for that effect alone. The first name met for a value stays.
    enumNames_.emplace(*out, n);
    return true;
  }

  bool NumberExists(int kind, int32_t number) const {
    // Numbers are compared by their low 16 bits, so a reference to 65537 is satisfied by statement
    // 1.
    uint16_t n16 = uint16_t(number);
    if (kind == kJudge) {
      for (const JUDGE_DEF* j = rec_.judges.head; j; j = j->next)
        if (uint16_t(j->number) == n16) return true;
      return false;
    }
    // A statement without entries does not count as existing, which matches what AfterList tells
    // about an empty list.
    for (const RULE_STATEMENT* s = rec_.statements[kind].head; s; s = s->next)
      if (uint16_t(s->number) == n16 && s->first) return true;
    return false;
  }

  // Option lines have no keyword of their own: they start with the name of the open feature, and a
  // Default line with "Default" glued before that name.
  bool IsOptionLine() const { return featureOpenBefore_ && rec_.openFeature == kw_; }
  bool IsDefaultLine() const {
    return featureOpenBefore_ && kw_.compare(0, 7, "Default") == 0 && rec_.openFeature == kw_.substr(7);
  }

  size_t FeatureCount() const {
    size_t n = 0;
    for (const CR_NODE* f = rec_.features.head; f; f = f->next) ++n;
    return n;
  }

  void Before() {
    // Everything After needs for its comparison is taken here, before dispatch. A field added to
    // the snapshot has to be set here as well, or After would compare with the statement before.
    featureOpenBefore_ = rec_.featureOpen;
    // Options are kept on the first node of a key, while defaults and commands belong to the node
    // of the current variant, so both are remembered.
    node_ = featureOpenBefore_ ? rec_.FirstNodeOfKey(rec_.currentKey) : nullptr;
    exact_ = featureOpenBefore_ ? rec_.NodeOfKeyVariant(rec_.currentKey, rec_.currentVariant) : nullptr;
    optionsBefore_ = CountOptions(node_);
    exclusiveTailBefore_ = rec_.exclusive.tail;
    for (int k = 0; k < kRuleKinds; ++k) statementTailBefore_[k] = rec_.statements[k].tail;
    judgeTailBefore_ = rec_.judges.tail;
    targetOption_ = nullptr;
    areasBefore_ = 0;
    uint16_t v;
    // The second option word of a paper or slot row names the option it extends. Its areas are
    // counted now, so that growth after dispatch shows that the row was taken.
    if (node_ && !opt2_.empty() && Enum(opt2_, &v)) {
      targetOption_ = FindOption(node_, v);
      areasBefore_ = CountAreas(targetOption_);
    }
    featuresBefore_ = FeatureCount();
  }

  // A reference field of a rule statement: reports a word that resolves to nothing.
  void CheckRef(const std::string& word, int kind, const char* field) {
    // NULL is the written form of an intended empty reference, so it is neither reported nor
    // noted.
    if (word == "NULL") return;
    int32_t n = DfcResolveReference(rec_, word.c_str(), kind);
    if (n == 0) {
      // Nothing was found under the wanted kind. Parsing the word again tells a reference to the
      // wrong kind of statement from a word that is no reference at all.
      RuleReference r = DfcParseReference(word.c_str());
      if (r.kind >= 0 && r.kind != kind)
        Report(std::string(field) + " '" + word + "' names a statement of another kind; 0 is left");
      else
        Report(std::string(field) + " '" + word + "' is no " + kRuleKindNames[kind] +
               " reference or earlier alias; 0 is left");
      return;
    }
    // A number can resolve before its statement has been read, so it is only noted here and Finish
    // looks for the statement. emplace keeps the first place that used it.
    numberRefs_.emplace(std::make_pair(kind, n), std::make_pair(line_, head_));
  }

  void After(int result) {
    // Option and Default lines are recognised before the result is looked at, so they get their
    // specific findings whatever the dispatcher answered.
    if (IsOptionLine()) return AfterOption();
    if (IsDefaultLine()) return AfterDefault();
    if (result != 0) return NotTaken();
    if (kw_ == "OpenUI") return AfterOpenUI();
    if (kw_ == "CloseUI") return;  // checked in Before of the next statement through pendingDefault_
    if (kw_ == "NumericValue" || kw_ == "StringValue") return AfterValueRecord();
    if (kw_ == "PageValue" || kw_ == "PageMMValue" || kw_ == "SlotPaper" || kw_ == "TTFS") return AfterPaperData();
    if (kw_ == "OptionCommand") return AfterOptionCommand();
    if (kw_ == "CommandGroup") return AfterCommandGroup();
    if (kw_ == "DeviceFonts" || kw_ == "FontCartridge") return AfterFonts();
    if (kw_ == "UIResDLLName" || kw_ == "ExcDepDLLName") {
      if (value_.find('"') == std::string::npos) Report("no quoted name; the library name is cleared");
      return;
    }
    if (kw_ == "FileVersion") {
      if (value_.size() > 14) Report("version text longer than 14 characters is cut");
      return;
    }
    if (kw_ == "Judge") return AfterJudge();
    // The kind serves as index both for the keyword name and for the statement lists, so the order
    // of kRuleKindNames must follow the kind values.
    for (int k = kItem; k <= kAlert; ++k)
      if (kw_ == kRuleKindNames[k]) return AfterList(k);
    if (kw_ == "Exclusive") return AfterExclusive();
  }

  void NotTaken() {
    bool known = IsKnownKeyword(kw_.c_str());
    if (!known) {
      // The lost feature is asked first: its option lines look like unknown keywords, and the
      // cause folds them under the OpenUI that failed.
      if (causeOfStatement_)
        Report("'" + kw_ + "' belongs to a feature that was not taken", causeOfStatement_);
      else if (featureOpenBefore_)
        Report("unknown keyword '" + kw_ + "' (the open feature is " + rec_.openFeature + ")");
      else
        Report("unknown keyword '" + kw_ + "'");
      return;
    }
    if (kw_ == "OpenUI") {
      // Has to come before the calls of Root below, so that the loss of this feature is traced
      // back to the malformed CloseUI and not to this line.
      if (featureOpenBefore_ && unclosedAt_ && !causeOfStatement_) causeOfStatement_ = unclosedAt_;
      uint16_t id, key;
      if (opt_.size() > 1 && opt_[0] == '*') {
        lostFeatures_.emplace(opt_.substr(1), Root());
        if (Sym(opt_.substr(1), &id, &key)) lostFeatureKeys_.emplace(key, Root());
      }
      // Only when nothing is open. Otherwise the statements that follow go to the feature still
      // open and do not depend on this OpenUI.
      if (!featureOpenBefore_) lastLostOpen_ = Root();
      if (featureOpenBefore_)
        Report("feature " + rec_.openFeature + " is still open (missing or malformed CloseUI); this OpenUI and "
               "the statements up to the next CloseUI go to the open feature");
      else if (opt_.empty() || opt_[0] != '*')
        Report("the feature name must be written with a leading '*'");
      else if (!Sym(opt_.substr(1)))
        Report("'" + opt_.substr(1) + "' is no setting symbol");
      else
        Report("feature not taken");
      return;
    }
    if (kw_ == "Judge") return JudgeNotTaken();
    if (kw_ == "CommandString") {
      // The number is tested first; with a valid number, missing quoted text is the reason that
      // remains.
      Report(DfcParseNumber(opt_.c_str()) == 0 ? "CommandString without a number" : "CommandString without quoted text");
      return;
    }
    for (int k = kItem; k <= kAlert; ++k)
      if (kw_ == kRuleKindNames[k]) {
        Report(DfcParseNumber(opt_.c_str()) == 0 ? "statement number missing or 0"
                                                  : "the list does not close its braces");
        return;
      }
    if (kw_ == "Exclusive") {
      Report("the list does not close its braces");
      return;
    }
    Report("statement not taken", causeOfStatement_);
  }

  // A comparison whose one side is the 0/1 result of '&&', '||' or another comparison and whose other
  // side is a constant above 1 is constant: usually a missing pair of parentheses. Read from the
  // compiled cells, so the warning follows whatever grouping the compiler gave the expression.
  void AfterJudge() {
    const JUDGE_DEF* j = rec_.judges.tail;
    // Without a new Judge at the tail there are no cells of this statement to read.
    if (!j || j == judgeTailBefore_ || !j->cells) return;
    std::string word;  // learn the option names the expression uses, to name its constants
    // The added blank ends a word that stands last in the expression, so it is learned too.
    for (char c : value_ + " ") {
      if (std::isalnum(uint8_t(c)) || c == '_') {
        word += c;
      } else {
        if (!word.empty() && !std::isdigit(uint8_t(word[0]))) Enum(word);
        word.clear();
      }
    }
    struct Operand {
      enum { kValue, kConstant, kTruth } kind;
      uint16_t constant;
      uint16_t op;  // the operator that made a truth value
    };
    // Indexed by the operator value of a cell, so the order must follow the kOp codes.
    static const char* kOpText[] = {"", "==", "!=", "&&", "||", "!", ">", "<", ">=", "<="};
    std::vector<Operand> stack;
    uint32_t count = uint32_t(j->byteLength / int32_t(sizeof(RULE_CELL)));
    // The cells are in postfix order: operands are pushed and an operator takes the top two.
    // Grouped as ((x == y) && z) == 3, the cells are x y == z && 3 ==. The last operator then
    // meets the truth value made by '&&' and the constant 3, and the warning is given.
    for (uint32_t i = 0; i < count; ++i) {
      const RULE_CELL& c = j->cells[i];
      if (c.kind == kCellSetting) {
        stack.push_back({Operand::kValue, 0, 0});
      } else if (c.kind == kCellConstant) {
        stack.push_back({Operand::kConstant, c.value, 0});
      } else if (c.kind == kCellOperator && c.value >= kOpEq && c.value <= kOpLe && c.value != kOpNot) {
        // Too few operands for this reading of the cells; the check gives up without a finding.
        if (stack.size() < 2) return;
        Operand b = stack.back();
        stack.pop_back();
        Operand a = stack.back();
        stack.pop_back();
        // '&&' and '||' are left out: joining a truth value with a constant is no comparison.
        bool comparison = c.value != kOpAnd && c.value != kOpOr;
        const Operand* truth = a.kind == Operand::kTruth ? &a : b.kind == Operand::kTruth ? &b : nullptr;
        const Operand* constant = a.kind == Operand::kConstant ? &a : b.kind == Operand::kConstant ? &b : nullptr;
        // A truth value is 0 or 1, so a comparison with either constant can still go both ways.
        // From 2 upwards the outcome is fixed.
        if (comparison && truth && constant && constant->constant > 1) {
          std::string k = NameOf(constant->constant);
          if (k != std::to_string(constant->constant)) k += " (" + std::to_string(constant->constant) + ")";
          Warn(std::string("'") + kOpText[c.value] + "' compares the 0/1 result of '" + kOpText[truth->op] +
               "' with " + k + ": the condition never changes (parenthesise each comparison)");
          // One warning is enough for a Judge; the cells after it are not examined.
          return;
        }
        // The result of every binary operator is 0 or 1, whatever its operands were.
        stack.push_back({Operand::kTruth, 0, c.value});
      }
    }
  }

  void JudgeNotTaken() {
    if (DfcParseNumber(opt_.c_str()) == 0) return Report("Judge number missing or 0");
    // Find the first name that resolves to nothing.
    std::string name;
    // Runs one step past the end, where c is 0, so that a name at the very end of the expression
    // is looked up as well.
    for (size_t i = 0; i <= value_.size(); ++i) {
      char c = i < value_.size() ? value_[i] : 0;
      if (c && (std::isalnum(uint8_t(c)) || c == '_' || c == '[' || c == ']' || c == '\\' || c == '^' ||
                c == '`' || c == '@' || c == '/')) {
        name += c;
        continue;
      }
      // Plain numbers need no lookup. A mix of digits and letters is treated as a name.
      if (!name.empty() && !IsDigits(name)) {
        uint16_t v;
        bool known = Sym(name) || Enum(name, &v) || rec_.aliases[kJudge].count(name);
        if (!known) return Report("name '" + name + "' is no setting, option or earlier Judge alias");
      }
      name.clear();
      if (c == '-') return Report("a '-' ends the expression (constants cannot be negative)");
      // '!=' is let through by looking at the next character; a '!' at the end of the value has
      // none and is told as refused.
      if (c == '!' && !(i + 1 < value_.size() && value_[i + 1] == '=')) {
        return Report("'!' is refused (write '== 0')");
      }
    }
    // All names resolved and no refused character was met, so the structure of the expression is
    // what remains.
    Report("the expression does not check: every operator needs two operands (parenthesise)");
  }

  void AfterOption() {
    if (!node_) return Report("option line outside a feature node");
    // The top four bits are flags and not part of the type. AfterOpenUI tests one of them, 0x1000.
    uint16_t base = node_->type & 0x0FFF;
    if (opt_.empty()) {
      // Without an option word the line is a list. With 5 entries written and the options grown
      // from 2 to 6, 4 were added and 1 is reported.
      int entries = IdListEntries(value_);
      int added = CountOptions(node_) - optionsBefore_;
      if (added < entries) Report("IDList: " + std::to_string(entries - added) + " entries not taken");
      return;
    }
    // The page, slot and font table types that AfterPaperData expects (0x101, 0x201, 0x401) have
    // bit 0 set too, so their option names are checked here as well.
    if (node_->type & 3) {
      uint16_t v;
      if (!Enum(opt_, &v)) {
        // Remembers the first lost option of the node. A default or paper row that later misses
        // the option is then traced to this line.
        lostOptions_.emplace(node_, Root());
        return Report("option '" + opt_ + "' is no known option name");
      }
      // The name is known, yet the list did not grow, so its value was already there.
      if (CountOptions(node_) == optionsBefore_) Report("option '" + opt_ + "' repeats an earlier option; the first stays");
      return;
    }
    if (base == kTypeBoolean) {
      if (opt_ != "True" && opt_ != "False")
        Report("Boolean option word '" + opt_ + "' is neither True nor False (it sets the False command)");
      return;
    }
    std::string type = base == kTypeNumeric ? "Numeric" : base == kTypeString ? "String" : std::to_string(base);
    Report("option line in a " + type + " feature has no meaning");
  }

  void AfterDefault() {
    if (!exact_) return Report("Default line without a feature node");
    // Only the first word counts. Without a blank find_first_of gives npos, and substr takes the
    // whole value.
    std::string word = value_.substr(0, value_.find_first_of(" \t"));
    if (exact_->type & 1) {
      if (!Enum(word)) return Report("default '" + word + "' is no known option name");
      // Options may still follow the Default line, so whether the name is one of them is decided
      // at CloseUI. A second Default line for the same node replaces the first.
      pendingDefault_[exact_] = word;
      return;
    }
    if (exact_->type & 4) {
      if (word != "True" && word != "False") Report("Boolean default '" + word + "' is neither True nor False");
      return;
    }
    if (exact_->type & 0x10) {
      if (!Enum(word)) Report("String default '" + word + "' is no known name");
      return;
    }
    Report("a Default line has no meaning for this feature type");
  }

  // Called for CloseUI before dispatch (the default is converted by CloseUI).
  void CheckDefaultAtClose() {
    if (!rec_.featureOpen) return;
    // Found by the current key and variant, the way Before finds exact_, so the pointer matches
    // the key under which AfterDefault stored the name.
    CR_NODE* n = rec_.NodeOfKeyVariant(rec_.currentKey, rec_.currentVariant);
    auto it = pendingDefault_.find(n);
    if (it == pendingDefault_.end()) return;
    uint16_t v = 0;
    Enum(it->second, &v);
    // The default belongs to the variant, but the options to choose from are those of the first
    // node.
    const CR_NODE* first = rec_.FirstNodeOfKey(rec_.currentKey);
    if (!FindOption(first, v))
      Report("default '" + it->second + "' is no option of the feature; the first option becomes the default",
             LostOptionLine(first));
    // Removed so that a later CloseUI for the same node does not check this default again.
    pendingDefault_.erase(it);
  }

  void AfterOpenUI() {
    // The dispatcher can answer success without adding a node, so the length of the feature list
    // decides.
    if (FeatureCount() == featuresBefore_) return Report("feature not taken");
    // The feature exists now, so its option lines must no longer be blamed on an earlier OpenUI of
    // that name that failed.
    if (opt_.size() > 1) lostFeatures_.erase(opt_.substr(1));
    const CR_NODE* n = rec_.features.tail;
    std::vector<std::string> w = Words(value_);
    static const char* kTypes[] = {"PickOne", "PickMany", "Boolean", "Numeric", "String", "PickPage",
                                   "PickSlot", "FontTbl", "Identity", "TypeUnknown"};
    // The type word ends at a blank or directly at '|', so "PickOne|Boolean" gives PickOne.
    std::string first = value_.substr(0, value_.find_first_of(" \t|"));
    bool knownType = false;
    for (const char* t : kTypes) knownType = knownType || first == t;
    if (!knownType) Report("type '" + first + "' is unknown; the feature is a PickOne");
    size_t bar = value_.find('|');
    if (bar != std::string::npos && first != "Identity") {
      std::string second = value_.substr(bar + 1);
      // With nothing but blanks after the bar, find_first_not_of gives npos and the whole text is
      // erased; the empty word is then told as unknown.
      second.erase(0, second.find_first_not_of(" \t"));
      second = second.substr(0, second.find_first_of(" \t"));
      bool known = false;
      for (const char* t : kTypes) known = known || second == t;
      if (!known) Report("type '" + second + "' after '|' is unknown; it adds the PickOne bit");
    }
    if (first == "Identity") {
      size_t star = value_.find('*');
      std::string target = star == std::string::npos ? "" : value_.substr(star + 1);
      target = target.substr(0, target.find_first_of(" \t"));
      uint16_t id, key;
      if (target.empty() || !Sym(target, &id, &key))
        Report("identity target '" + target + "' is no setting symbol; the node keeps no option data");
      else if (!rec_.FirstNodeOfKey(key))
        Report("identity target " + target + " has no feature yet; the node keeps no option data");
    }
    // A variant was written, but the new node has variant 0 and is no identity node. If an earlier
    // OpenUI for the same item key failed, LostOptionLine supplies that line as the cause.
    if (!opt2_.empty() && n->variant == 0 && (n->type & 0x1000) == 0)
      Report("variant " + opt2_ + " ignored: the setting has no earlier feature", LostOptionLine(n));
  }

  void AfterValueRecord() {
    if (!node_) return Report(kw_ + " outside a feature");
    uint16_t base = node_->type & 0x0FFF;
    if (kw_ == "NumericValue") {
      if (base != kTypeNumeric) return Report("NumericValue in a feature that is not Numeric");
      if (!node_->numeric) return Report("NumericValue without numbers");
      // Fewer than four numbers leave minimum and maximum 0.
      size_t q = value_.find('"');
      int numbers = 0;
      if (q != std::string::npos)
        for (auto& w : Words(value_.substr(q + 1)))
          if (!w.empty() && (std::isdigit(uint8_t(w[0])) || w[0] == '-')) ++numbers;
      if (numbers < 4) Report("NumericValue gives no range (fewer than four numbers)");
      return;
    }
    if (base != kTypeString) return Report("StringValue in a feature that is not String");
    if (!node_->string) Report("StringValue without a length");
  }

  void AfterPaperData() {
    if (!node_) return Report(kw_ + " outside a feature");
    uint16_t v;
    if (opt_.empty() || opt2_.empty()) return Report(kw_ + " needs two words before its colon");
    if (!Enum(opt2_, &v)) return Report("'" + opt2_ + "' is no known option name");
    const CR_OPTION* o = FindOption(node_, v);
    // The option may be missing only because its own line was refused; that line is then given as
    // the cause.
    if (!o)
      return Report("'" + opt2_ + "' is no option of the open feature (define the option first)", LostOptionLine(node_));
    uint16_t base = node_->type & 0x0FFF;
    // The type each keyword needs, compared with all twelve type bits, so another kind of pick
    // list does not pass.
    uint16_t wanted = kw_ == "SlotPaper" ? 0x201 : kw_ == "TTFS" ? 0x401 : 0x101;
    if (base != wanted)
      return Report(kw_ + " in a feature that is not " +
                    (wanted == 0x201 ? "PickSlot" : wanted == 0x401 ? "FontTbl" : "PickPage"));
    if (kw_ == "PageValue") {
      // The row was taken if the option has more areas than Before counted. Otherwise the fields
      // are gone through in their written order, and the first one that fails is named.
      if (CountAreas(o) > areasBefore_) return CheckAreaKeys(o);
      std::vector<std::string> w = Words(value_);
      if (w.empty()) return Report("printable-area row without a value");
      // A resolution may be a name or a number, but not zero: "0" and "00" are refused here.
      if (!Enum(w[0]) && !(IsDigits(w[0]) && w[0].find_first_not_of('0') != std::string::npos))
        return Report("resolution '" + w[0] + "' is no option name or number; the row is discarded");
      if (w.size() < 2 || !Enum(w[1]))
        return Report("orientation '" + (w.size() < 2 ? std::string() : w[1]) +
                      "' is no option name; the row is discarded");
      // The third word is either the quoted text or a condition before it. Words gives no empty
      // words, so reading its first character is valid.
      if (w.size() > 2 && w[2][0] != '"' && !Sym(w[2]))
        return Report("condition '" + w[2] + "' is no setting symbol; the row is discarded");
      return Report("printable-area row discarded");
    }
    if (kw_ == "PageMMValue") {
      if (o->width == 0 && o->length == 0) Report("paper size not taken (no quoted width and length)");
      return;
    }
    if (kw_ == "SlotPaper") {
      if (o->count > 0) return;
      for (auto& w : Words(value_))
        if (w != "{" && w != "}" && !Enum(w)) return Report("paper '" + w + "' is no option name; the slot gets no list");
      return Report("the slot gets no paper list");
    }
    // TTFS
    int entries = IdListEntries(value_);
    if (o->count < entries)
      Report("substitution table: " + std::to_string(entries - o->count) + " entries not taken");
  }

  // A printable-area row applies only when its resolution and orientation are option values of the
  // resolution (38) and orientation (7) features, as the paper geometry reads them.
  void CheckAreaKeys(const CR_OPTION* o) {
    // The row just added is the last one, so only this row is checked and not those before it.
    const CR_AREA* a = o->areasTail;
    if (!a) return;
    for (const std::string& w : Words(value_))
      if (w[0] != '"') Enum(w);  // to name the row's resolution and orientation
    // A slot that is still null leaves its check out, so the row is compared only with features
    // the record already has.
    const CR_NODE* res = rec_.slots[SlotIndex(38)];
    const CR_NODE* orient = rec_.slots[SlotIndex(7)];
    // A row with a plain 600 is taken into the record, yet it is looked up among option values
    // here, where 600 counts only if an option has that very value.
    if (res && !FindOption(res, uint16_t(a->resolution)))
      Report("resolution " + NameOf(uint16_t(a->resolution)) +
                 " is no option of the resolution feature (write its option name, not the dpi); the row never applies",
             LostOptionLine(res));
    if (orient && !FindOption(orient, uint16_t(a->orientation)))
      Report("orientation " + NameOf(uint16_t(a->orientation)) +
                 " is no option of the orientation feature; the row never applies",
             LostOptionLine(orient));
  }

  void AfterOptionCommand() {
    if (!exact_) return Report("OptionCommand outside a feature");
    if (!exact_->commands) Report("OptionCommand without braces or quoted commands");
  }

  void AfterCommandGroup() {
    std::vector<std::string> w = Words(value_);
    static const char* kGroups[] = {"JobStart", "JobEnd", "PageStart", "PageEnd", "DocReset"};
    // Runs parallel to kGroups: a new group needs an entry in both arrays and a higher bound in
    // the loop below.
    static const int kSlots[] = {kJobStart, kJobEnd, kPageStart, kPageEnd, kDocReset};
    int slot = -1;
    for (int i = 0; i < 5; ++i)
      if (!w.empty() && w[0] == kGroups[i]) slot = kSlots[i];
    if (slot < 0) return Report("unknown command group '" + (w.empty() ? std::string() : w[0]) + "'");
    size_t start = value_.find_first_not_of(" \t\r\n");
    // Words has already split the brace off, so the original text is asked. If the word ends the
    // value, the index equals size() and reads the closing NUL, which is no brace.
    if (start != std::string::npos && value_.compare(start, w[0].size(), w[0]) == 0 &&
        value_[start + w[0].size()] == '{')
      Warn("'" + w[0] + "{': a brace glued to the group word ends the word and opens no group; the group "
           "opens at the next brace, if any; write a blank before the brace");
    const CR_BLOCK* root = rec_.groups[slot];
    int expected = 0;
    for (size_t i = 0; i < w.size(); ++i) {
      if (w[i] == "Type:" || w[i] == "Command:") {
        Report("'" + w[i] + "': write a blank before the colon, or the scan skips to the next colon");
        continue;
      }
      // An entry is the word, a separate ":" and one more word. Anything else is skipped and not
      // counted as expected.
      if ((w[i] != "Type" && w[i] != "Command") || i + 2 >= w.size() || w[i + 1] != ":") continue;
      ++expected;
      const std::string& what = w[i + 2];
      // A brace straight after the colon means that no condition was written. The word is resolved
      // now, so an alias has to come from an earlier Judge.
      if (w[i] == "Command") {
        if (what == "{" || DfcResolveReference(rec_, what.c_str(), kJudge) == 0)
          Report("Command condition '" + what + "' is no Judge; the block runs without condition");
        continue;
      }
      if (what == "GroupType") {
        // GroupType needs a setting symbol and then a number, which may be negative. The symbol is
        // tested first, so one entry gets one finding at most.
        if (i + 3 >= w.size() || !Sym(w[i + 3]))
          Report("GroupType '" + (i + 3 < w.size() ? w[i + 3] : std::string()) + "' is no setting symbol");
        else if (i + 4 >= w.size() || !(IsDigits(w[i + 4]) || (w[i + 4][0] == '-' && IsDigits(w[i + 4].substr(1)))))
          Report("GroupType " + w[i + 3] + ": write the sub-key number explicitly");
      } else if (what == "StringType") {
        // The number is only noted, with the place of its first use; Finish looks for the
        // CommandString.
        int32_t n = i + 3 < w.size() ? DfcParseNumber(w[i + 3].c_str()) : 0;
        if (n == 0)
          Report("StringType without a number");
        else
          stringRefs_.emplace(n, std::make_pair(line_, head_));
      } else if (what != "FontType") {
        Report("unknown entry type '" + what + "'");
      }
    }
    // Type and Command words were counted alike, and CountEntries counts nested entries the same
    // way. With one Type, then a Command holding one Type, both sides come to 3.
    int got = CountEntries(root);
    if (got < expected)
      Report(std::to_string(expected - got) + " of " + std::to_string(expected) + " command entries not taken");
  }

  void AfterFonts() {
    int entries = IdListEntries(value_);
    int got = kw_ == "DeviceFonts" ? rec_.deviceFontCount : rec_.cartridgeCount;
    if (got < entries) Report(std::to_string(entries - got) + " font entries not taken");
  }

  void AfterList(int kind) {
    const RULE_STATEMENT* s = rec_.statements[kind].tail;
    if (s == statementTailBefore_[kind] || !s) return Report("statement not taken");
    // Fields of one entry, indexed by kind. The first 0 is a filler that must not be reached,
    // since the number is used as a divisor; After passes only kinds from kItem on.
    static const int kFields[kRuleKinds] = {0, 4, 2, 2, 4, 6};
    std::vector<std::string> f = ListFields(value_);
    int n = kFields[kind];
    if (f.empty()) return Report("statement without entries; references to it are 0");
    if (f.size() % n) Report("the last entry has " + std::to_string(f.size() % n) + " of " + std::to_string(n) + " fields");
    // Only whole entries are checked. With 10 fields of 4, the entries at 0 and 4 are gone through
    // and the last 2 fields are reported as incomplete above.
    for (size_t e = 0; e + n <= f.size(); e += n) {
      const std::string* x = &f[e];
      switch (kind) {
        case kItem:
          if (!Enum(x[0])) Report("option '" + x[0] + "' is no known option name; 0 is left");
          for (int j = 1; j < 4; ++j) CheckRef(x[j], kJudge, "condition");
          break;
        case kAction: {
          uint16_t id, key, dlg;
          // Dialog names go before setting symbols, so a word that is both counts as a dialog.
          bool dialog = rec_.FindDialog(x[0].c_str(), &dlg);
          if (!dialog && !Sym(x[0], &id, &key)) Report("target '" + x[0] + "' is no dialog or setting; 0 is left");
          if (x[1] == "Default") {
            if (!dialog && Sym(x[0], &id, &key)) {
              bool hasNode = false;
              // 'Default' stands for the default of a feature, so a node with this setting must
              // already be in the record.
              for (const CR_NODE* nd = rec_.features.head; nd; nd = nd->next) hasNode = hasNode || nd->settingId == id;
              if (!hasNode) Report("'Default' of " + x[0] + " before its feature; the default is unknown here");
            }
          } else if (!IsDigits(x[1]) && !Enum(x[1])) {
            Report("value '" + x[1] + "' is no number or option name; 0 is left");
          }
          break;
        }
        case kTransact:
          CheckRef(x[0], kJudge, "condition");
          CheckRef(x[1], kAction, "action");
          break;
        case kAlertAction: {
          uint16_t id, key, v;
          if (!Sym(x[0], &id, &key)) Report("answer '" + x[0] + "' is no answer symbol; 0 is left");
          CheckRef(x[1], kTransact, "transact");
          if (x[2] != "NULL" && !rec_.FindDialog(x[2].c_str(), &v)) Report("dialog '" + x[2] + "' unknown; 0 is left");
          if (x[3] != "NULL" && !rec_.FindControl(x[3].c_str(), &v)) Report("control '" + x[3] + "' unknown; 0 is left");
          break;
        }
        case kAlert: {
          uint16_t key;
          CheckRef(x[0], kJudge, "condition");
          if (!rec_.FindMessage(x[1].c_str(), &key)) Report("message '" + x[1] + "' unknown; 0 is left");
          static const char* kIcons[] = {"MB_ICONEXCLAMATION", "MB_ICONINFORMATION", "MB_ICONQUESTION", "MB_ICONSTOP"};
          static const char* kButtons[] = {"MB_ABORTRETRYIGNORE", "MB_OK", "MB_OKCANCEL", "MB_RETRYCANCEL", "MB_YESNO",
                                           "MB_YESNOCANCEL"};
          static const char* kTimings[] = {"AlertAtOnce", "AlertProperty", "AlertOkApply", "AlertDialog"};
          // The table lengths are passed by hand, so a name added to one of the tables needs its
          // number raised in the call below.
          auto in = [](const std::string& w, const char* const* t, int n) {
            for (int i = 0; i < n; ++i)
              if (w == t[i]) return true;
            return false;
          };
          if (!in(x[2], kIcons, 4)) Report("icon '" + x[2] + "' unknown; 0xFFFF is left");
          if (!in(x[3], kButtons, 6)) Report("buttons '" + x[3] + "' unknown; 0xFFFF is left");
          if (!in(x[4], kTimings, 4)) Report("timing '" + x[4] + "' unknown; 0xFFFF is left");
          CheckRef(x[5], kAlertAction, "alert action");
          break;
        }
      }
    }
  }

  void AfterExclusive() {
    std::vector<std::string> f = ListFields(value_);
    if (f.size() % 8) Report("the last row has " + std::to_string(f.size() % 8) + " of 8 fields");
    // Rows have eight fields. With 17 fields two rows are checked, and the single field left over
    // is reported above.
    for (size_t e = 0; e + 8 <= f.size(); e += 8) {
      const std::string* x = &f[e];
      if (!Sym(x[0])) Report("row setting '" + x[0] + "' is no setting symbol; key 0 is left");
      CheckRef(x[1], kJudge, "first condition");
      CheckRef(x[2], kJudge, "second condition");
      CheckRef(x[3], kItem, "items");
      CheckRef(x[4], kAlert, "alerts");
      CheckRef(x[5], kTransact, "actions");
      CheckRef(x[6], kTransact, "spare actions");
      CheckRef(x[7], kJudge, "lock condition");
    }
  }
};

// Line number (from 1) of a byte offset.
struct LineCounter {
  const uint8_t* base;
  size_t length;
  size_t at = 0;
  int line = 1;
  int To(size_t offset) {
    // Moves forward only, so the file is scanned once in all. Offsets must not decrease from call
    // to call: a smaller one just gives the line already reached.
    for (; at < offset && at < length; ++at) {
      if (base[at] == '\n') ++line;
      else if (base[at] == '\r' && (at + 1 >= length || base[at + 1] != '\n')) ++line;
    }
    return line;
  }
};


std::string HeadAt(const uint8_t* b, size_t p, size_t end) {
  std::string s;
  // Stops at the line end or after 72 bytes, so a long or binary line cannot flood a message.
  for (; p < end && b[p] != '\n' && b[p] != '\r' && s.size() < 72; ++p) s += char(b[p]);
  return s;
}

// " (lines a, b, c, ...)": the first few of a list of lines.
std::string LineList(const std::vector<int>& lines) {
  std::string s = lines.size() == 1 ? "line " : "lines ";
  for (size_t i = 0; i < lines.size() && i < 8; ++i) s += (i ? ", " : "") + std::to_string(lines[i]);
  if (lines.size() > 8) s += ", ...";
  return s;
}

// One bad line is reported once. Findings that another line's fault caused are folded into the finding
// of that line (or, when it has none, into the first of them); findings that repeat one message are
// given once, at their first line, with the other lines.
std::vector<CheckFinding> MergeRepeats(std::vector<Finding>& found) {
  std::stable_sort(found.begin(), found.end(), [](const Finding& a, const Finding& b) { return a.f.line < b.f.line; });
  std::vector<CheckFinding> out;
  std::map<int, size_t> ownAt;                              // line -> its own finding in out
  std::map<int, std::pair<std::string, std::vector<int>>> caused;  // cause line -> first reason, lines
  std::map<std::string, std::pair<size_t, std::vector<int>>> repeated;  // reason -> finding, other lines
  for (Finding& x : found) {
    if (x.cause) {
      auto& c = caused[x.cause];
      if (c.second.empty()) c.first = x.f.reason;
      // The findings are sorted by line, so comparing with the last entry is enough to list a line
      // once even if several of its findings have this cause.
      if (c.second.empty() || c.second.back() != x.f.line) c.second.push_back(x.f.line);
      // The negated line number marks the placeholder of a cascade, so that it shares the map with
      // the lines' own findings without clashing.
      if (!ownAt.count(-x.cause)) {  // a place in the order for the cascade, used when its line has none
        ownAt.emplace(-x.cause, out.size());
        out.push_back(x.f);
      }
      continue;
    }
    auto it = repeated.find(x.f.reason);
    if (it != repeated.end()) {
      it->second.second.push_back(x.f.line);
      continue;
    }
    // Must come before the move below, which empties the reason used as key here.
    repeated.emplace(x.f.reason, std::make_pair(out.size(), std::vector<int>()));
    if (!ownAt.count(x.f.line)) ownAt.emplace(x.f.line, out.size());
    out.push_back(std::move(x.f));
  }
  for (auto& [reason, where] : repeated)
    if (!where.second.empty())
      out[where.first].reason += "; the same at " + LineList(where.second);
  std::vector<bool> drop(out.size(), false);
  for (auto& [cause, c] : caused) {
    auto own = ownAt.find(cause);
    // The entry exists for each cause, because the first finding with that cause put it there.
    size_t holder = ownAt.at(-cause);
    std::string tail = std::to_string(c.second.size()) + " later " +
                       (c.second.size() == 1 ? "statement fails" : "statements fail") + " because of line " +
                       std::to_string(cause) + " (" + LineList(c.second) + "; first: " + c.first + ")";
    if (own != ownAt.end()) {
      // The cause line has a finding of its own, so the summary is appended to it and the
      // placeholder goes.
      out[own->second].reason += "; " + tail;
      drop[holder] = true;
    } else {
      // Without such a finding the placeholder stays, keeps the line and text of the first
      // consequence, and gets the summary as its reason.
      out[holder].reason = tail;
    }
  }
  std::vector<CheckFinding> kept;
  // Dropped findings are removed only here, because the maps above refer to positions in out.
  for (size_t i = 0; i < out.size(); ++i)
    if (!drop[i]) kept.push_back(std::move(out[i]));
  return kept;
}

}  // namespace

// *ok tells whether the reader got to the end of the file, not whether the file is free of faults:
// it can be true beside a list of findings. When the tokens or the record cannot be allocated, the
// list is empty and *ok stays false.
std::vector<CheckFinding> DfcCheckDataFile(const uint8_t* b, size_t length, bool* ok) {
  *ok = false;
  STATEMENT_TOKENS t;
  COMPILE_RECORD* rec = t.Init() ? new (std::nothrow) COMPILE_RECORD : nullptr;
  if (!rec) {
    t.Free();
    return {};
  }
  rec->resolver = DfcDefaultResolver();  // the names the driver resolves against
  static const uint8_t kEmpty = 0;
  // Gives the pointer arithmetic below a real base, so a null pointer has to come with length 0.
  if (!b) b = &kEmpty;
  Checker check(*rec, b, length);
  DATA_FILE_READER r;
  r.base = r.cursor = b;
  r.remaining = length;
  LineCounter lines{b, length};
  int res;
  do {
    size_t from = size_t(r.cursor - b);
    res = DfcReadStatement(t, r);
    size_t to = size_t(r.cursor - b);
    size_t start = DfcStatementStart(b, from, to);
    if (res == kReadMalformed) {
      // The reader has moved past the byte it stumbled on, so the fault lies one before the
      // cursor. The message names whichever comes first, the start of the statement or that byte.
      size_t at = to ? to - 1 : 0;
      int line = lines.To(start < at ? start : at);
      std::string reason = "malformed statement (";
      uint8_t c = at < length ? b[at] : 0;
      if (c == '\n' || c == '\r')
        reason += "line end where an option word or ':' was expected; a keyword with a trailing blank?";
      else if (c == '(' || c == ')' || c == '{' || c == '}')
        reason += std::string("unbalanced or quoted '") + char(c) + "'; write %" + char(c) + " inside quotes";
      else
        reason += std::string("at '") + (c >= 0x20 && c < 0x7F ? std::string(1, char(c)) : std::string("?")) +
                  "'; option words cannot contain '/' or ':'";
      reason += ")";
      check.Malformed(line, HeadAt(b, start < at ? start : at, length), reason);
      // In a do loop this jumps to the condition, where res is still kReadMalformed, so reading
      // goes on with the next statement.
      continue;
    }
    if (res != kReadOk) {
      // The reader met the end of the file, but text of a statement lies between the last cursor
      // and the end: it was cut off for want of a line end.
      if (res == kReadEof && DfcStatementStart(b, from, length) < length) {
        size_t st = DfcStatementStart(b, from, length);
        check.findings.push_back(
            {{lines.To(st), HeadAt(b, st, length), "the last statement has no line end and is not read"}, 0});
      }
      break;
    }
    int line = lines.To(start);
    rec->statementAt = from;
    check.Statement(line, HeadAt(b, start, length), t);
  } while (res == kReadOk || res == kReadMalformed);
  // Has to run before the record is freed, because it walks the record's lists.
  check.Finish();
  *ok = res == kReadEof;
  t.Free();
  DfcFreeCompileRecord(rec);
  return MergeRepeats(check.findings);
}

namespace {
// Eight tables take eight bytes a step, so the digest costs a small part of the compile it guards.
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;
constexpr CrcTables MakeCrcTables() {
  CrcTables t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    // Bit-by-bit division by the reflected polynomial of the common CRC-32, lowest bit first.
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][i] = c;
  }
  for (uint32_t i = 0; i < 256; ++i)
    for (size_t k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  return t;
}
constexpr CrcTables kCrc = MakeCrcTables();
// Two well-known entries of the CRC-32 table; a slip in the generator stops the build instead of
// changing digests.
static_assert(kCrc[0][1] == 0x77073096u && kCrc[0][255] == 0x2D02EF8Du);

// The running CRC (not yet inverted) after eight more bytes.
inline uint32_t CrcStep8(uint32_t c, const uint8_t* b) {
  // Putting the word together by shifts makes the result the same on either byte order. The
  // running CRC is mixed into the first four bytes only.
  const uint32_t lo = c ^ (uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
  // The first byte has seven more behind it and so uses table 7; the last has none and uses table
  // 0.
  return kCrc[7][lo & 0xFF] ^ kCrc[6][(lo >> 8) & 0xFF] ^ kCrc[5][(lo >> 16) & 0xFF] ^ kCrc[4][lo >> 24] ^
         kCrc[3][b[4]] ^ kCrc[2][b[5]] ^ kCrc[1][b[6]] ^ kCrc[0][b[7]];
}
inline uint32_t CrcStep1(uint32_t c, uint8_t b) { return kCrc[0][(c ^ b) & 0xFF] ^ (c >> 8); }
}  // namespace

#if defined(__x86_64__)
namespace {
// The running CRC (not yet inverted) after `size` more bytes, a multiple of 16 and at least 64, by
// carry-less multiplication: four 128-bit lanes are folded forward 64 bytes a step, then into one lane,
// which is folded to 64 and then 32 bits and reduced by Barrett's method. The constants are powers of x
// modulo the polynomial, bit-reflected as the polynomial is.
#define KV_CLMUL __attribute__((target("pclmul,sse4.1")))
KV_CLMUL inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
// x multiplied forward by the two powers in k, plus the next 16 bytes.
KV_CLMUL inline __m128i Fold16(__m128i x, __m128i k, __m128i next) {
  // 0x00 multiplies the two low halves and 0x11 the two high halves; together with the next block
  // they form the new lane.
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

KV_CLMUL uint32_t CrcFold(const uint8_t* b, size_t size, uint32_t c) {
  const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
  const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
  const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);
  const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
  // Keeps the low 32 bits of each 64-bit half.
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
  // The CRC so far enters with the first four bytes, as in the table steps, which lets a digest
  // begin with any running value.
  __m128i x1 = _mm_xor_si128(Load16(b), _mm_cvtsi32_si128(int(c)));
  __m128i x2 = Load16(b + 16), x3 = Load16(b + 32), x4 = Load16(b + 48);
  size_t i = 64;
  // The first 64 bytes are already loaded; with a smaller size the unsigned subtraction would
  // wrap. For 208 bytes the loop runs at 64 and 128, and one block of 16 is left for the loop
  // after the lanes are joined.
  for (; size - i >= 64; i += 64) {
    x1 = Fold16(x1, k1k2, Load16(b + i));
    x2 = Fold16(x2, k1k2, Load16(b + i + 16));
    x3 = Fold16(x3, k1k2, Load16(b + i + 32));
    x4 = Fold16(x4, k1k2, Load16(b + i + 48));
  }
  // The lanes are joined in file order, each fold moving the sum on by 16 bytes.
  x1 = Fold16(Fold16(Fold16(x1, k3k4, x2), k3k4, x3), k3k4, x4);
  for (; i < size; i += 16) x1 = Fold16(x1, k3k4, Load16(b + i));
  // 128 bits to 64, then to 32 bits ahead of the reduction.
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k3k4, 0x10));
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 4), _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5, 0x00));
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), poly, 0x00);
  return uint32_t(_mm_extract_epi32(_mm_xor_si128(x1, t), 1));
}
#undef KV_CLMUL

bool CanFold() {
  // Asked of the processor once, at the first call, and kept.
  static const bool can = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return can;
}
}  // namespace
#endif

uint32_t DfcCrc32(const uint8_t* bytes, size_t size) {
  // Starts with all bits set and inverts at the end, as the common CRC-32 does; empty input gives
  // 0. Both routes must agree to the bit, or one file would have different digests on different
  // machines.
  uint32_t c = 0xFFFFFFFFu;
  size_t i = 0;
#if defined(__x86_64__)
  // Where the processor multiplies without carries, whole 16-byte blocks go that way, the rest by tables.
  if (size >= 64 && CanFold()) {
    // Rounds down to a multiple of 16. For 100 bytes the folding takes 96, no step of eight fits
    // any more, and four single steps finish.
    i = size & ~size_t(15);
    c = CrcFold(bytes, i, c);
  }
#endif
  for (; i + 8 <= size; i += 8) c = CrcStep8(c, bytes + i);
  for (; i < size; ++i) c = CrcStep1(c, bytes[i]);
  return ~c;
}

DataFileKind DfcClassifyDataFile(const uint8_t* b, size_t length) {
  if (!b || length == 0) return kDataFileNoStatement;
  // Every byte of the file is looked at, so they are taken eight at a time: a word's bytes below 0x20 are
  // found with a few operations, and only those (line ends, mostly) are looked at one by one.
  auto isControl = [](uint8_t c) {
    // Tab, line ends, form feed and 0x1A occur in ordinary text files and are not held against the
    // file.
    return c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1A;
  };
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full, kHigh = 0x8080808080808080ull;
  // 0x1F + 0x60 is 0x7F and leaves the top bit clear, while 0x20 + 0x60 is 0x80 and sets it. The
  // largest sum, 0x7F + 0x60 = 0xDF, does not spill into the next byte.
  constexpr uint64_t kTo0x20 = 0x6060606060606060ull;  // carries a byte of seven bits into its top bit from 0x20
  size_t control = 0;
  size_t i = 0;
  for (; length - i >= 8; i += 8) {
    uint64_t w;
    std::memcpy(&w, b + i, 8);
    // Puts the first byte of the file lowest on either byte order, so that the position of a bit
    // gives the offset of its byte.
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    // Top bit of each byte below 0x20: neither the top bit of the byte nor a carry from its low seven.
    uint64_t below = ~(((w & kLow7) + kTo0x20) | w) & kHigh;
    // Each round clears the lowest mark, so the loop runs once for each byte found.
    for (; below; below &= below - 1) {
      // The marks sit at bits 7, 15, 23 and so on; bit 23 shifted right by 3 gives byte 2.
      const uint8_t c = b[i + (size_t(__builtin_ctzll(below)) >> 3)];
      // A single zero byte settles it; the share of control characters matters only for files
      // without one.
      if (c == 0) return kDataFileBinary;
      control += isControl(c);
    }
  }
  for (; i < length; ++i) {
    if (b[i] == 0) return kDataFileBinary;
    control += isControl(b[i]);
  }
  // For 200 bytes, 2 control characters give 200, which is not above 200, and the file goes on as
  // text; 3 make it binary.
  if (control * 100 > length) return kDataFileBinary;  // more than 1 % control characters
  // Text: does the reader find one statement whose keyword the compiler knows?
  STATEMENT_TOKENS t;
  if (!t.Init()) return kDataFileText;  // cannot tell without memory; let the compiler judge
  DATA_FILE_READER r;
  r.base = r.cursor = b;
  r.remaining = length;
  DataFileKind kind = kDataFileNoStatement;
  // Malformed statements are stepped over, so a file with a damaged beginning still counts as text
  // if a known keyword follows. The loop ends at the first such keyword or when the reader has
  // nothing more to give.
  for (int res = kReadOk; kind == kDataFileNoStatement && (res == kReadOk || res == kReadMalformed);) {
    res = DfcReadStatement(t, r);
    if (res == kReadOk && t.keyword.bytes && IsKnownKeyword(t.keyword.bytes)) kind = kDataFileText;
  }
  t.Free();
  return kind;
}

}  // namespace dfc
