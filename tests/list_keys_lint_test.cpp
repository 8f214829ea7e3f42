// The lint of the stored lists: no function of the driver set writes a list key (a list's count key or a
// key or section of one of its entries, as the lists' descriptions name them, in the driver INI or among
// a printer's printer-data values) except through the one path that changes a list as a whole. The
// sources are read as text and the names followed as data: a function writes a list key when a list-key
// name (a literal, the answer or the filled buffer of a function that makes one, or an argument its
// caller fills with one) reaches the section or key argument of a profile write, the value name of a
// printer-data write or of a registry write (or of a function that passes its own parameter there). A
// function that reads a list key and writes some other key is no writer. Functions of the one path's own
// file are not reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "config/stored_list.h"
#include "kvplat/text.h"

namespace {

namespace fs = std::filesystem;

// The calls that write a profile file, a printer's data or the registry, with the arguments that name
// what is written: the section and the key, the printer-data key and value, the registry value. A
// printer's data changed in one replacement (SplChangePrinterData) writes the names its changes hold.
struct IniWrite {
  const char* name;
  std::vector<int> names;
};
const IniWrite kIniWrites[] = {{"WritePrivateProfileStringW", {0, 1}},
                               {"WritePrivateProfileSectionW", {0}},
                               {"WritePrivateProfileStructW", {0, 1}},
                               {"WriteProfileStringW", {0, 1}},
                               {"SetPrinterDataW", {1}},
                               {"SetPrinterDataExW", {1, 2}},
                               {"DeletePrinterDataW", {1}},
                               {"DeletePrinterDataExW", {1, 2}},
                               {"SplChangePrinterData", {1}},
                               {"RegSetValueExW", {1}},
                               {"RegSetKeyValueW", {1, 2}},
                               {"RegDeleteValueW", {1}},
                               {"RegDeleteKeyValueW", {1, 2}}};
// A write collected for one replacement of the file (CfgIniWrites::Add) is a write of its section and key,
// one collected for one replacement of a printer's data (CfgPrinterDataWrites::Add) of its value's name.
struct Collector {
  const char* type;
  std::vector<size_t> names;
};
const Collector kCollectors[] = {{"CfgIniWrites", {0, 1}}, {"CfgPrinterDataWrites", {0}}};
// The calls that run a settings-file transfer on the driver INI with a section of the caller's in place
// of the printer's: the settings go into that section when the flags ask for a write and the operation
// (where one is given) is the transfer that writes. The section argument then counts as written; flags
// that hold a parameter of the caller may ask for anything, so they count as a write.
struct SectionTransfer {
  const char* name;
  size_t section, flags;
  int op;  // the argument naming the operation, or -1 for the transfer itself
};
const SectionTransfer kSectionTransfers[] = {{"CfgTransferIniSection", 1, 2, -1}, {"CfgTransferSectionOf", 2, 3, 4}};
const char* const kWritingTransfer = "CfgTransferSettingsFile";
const char* const kWriteFlag = "CFG_TRANSFER_WRITE";
const char* const kReadFlag = "CFG_TRANSFER_READ";
constexpr unsigned long kWriteBit = 0x2, kReadBit = 0x1;
// The one path, found by the name of its definition.
const char* const kOnePath = "CfgChangeStoredList";

// One token of a function's text: a name, a string literal (its text without quotes and prefix) or one
// character or operator.
struct Token {
  enum Kind { Name, Literal, Other } kind;
  std::string text;
  bool key = false;  // a literal that names a list key
};

struct Function {
  std::string file, name;
  std::vector<std::string> params;  // the parameters' names, in order ("" where none is given)
  std::vector<Token> body;          // the tokens inside the body's braces
};

// The text with comments blanked (string and character literals kept).
std::string WithoutComments(const std::string& s) {
  std::string out = s;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '"' || out[i] == '\'') {
      if (out[i] == '"' && i > 0 && out[i - 1] == 'R') {  // a raw literal R"d( ... )d"
        size_t open = out.find('(', i);
        std::string close = ")" + out.substr(i + 1, open - i - 1) + "\"";
        size_t end = out.find(close, open);
        i = end == std::string::npos ? out.size() : end + close.size() - 1;
        continue;
      }
      char q = out[i];
      for (++i; i < out.size() && out[i] != q; ++i)
        if (out[i] == '\\') ++i;
    } else if (out.compare(i, 2, "//") == 0) {
      for (; i < out.size() && out[i] != '\n'; ++i) out[i] = ' ';
    } else if (out.compare(i, 2, "/*") == 0) {
      size_t end = out.find("*/", i + 2);
      end = end == std::string::npos ? out.size() : end + 2;
      for (; i < end; ++i)
        if (out[i] != '\n') out[i] = ' ';
      --i;
    }
  }
  return out;
}

// The end of the literal or the bracketed block that starts at `i`.
size_t Matching(const std::string& s, size_t i) {
  int depth = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"' || c == '\'') {
      for (++i; i < s.size() && s[i] != c; ++i)
        if (s[i] == '\\') ++i;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}' && --depth == 0) {
      return i;
    }
  }
  return s.size();
}

bool IsIdent(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Whether a literal's text names a key of a list: its count key, or its prefix followed by nothing (a
// name put together), an entry number or a format.
bool NamesListKey(const std::string& text) {
  auto lower = [](std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  static const std::vector<std::pair<std::string, std::string>> kKeys = [&] {  // count key, prefix
    std::vector<std::pair<std::string, std::string>> keys;
    for (const CFG_STORED_LIST* list : CFG_STORED_LISTS) {
      keys.emplace_back(lower(kvp::ToUtf8(list->countKey)), lower(kvp::ToUtf8(list->prefix)));
      // Entries numbered last ("wdmChapterPage3"): each suffix after the prefix names a key as well.
      for (const char16_t* const* suffix = list->suffixes; list->numberLast && *suffix; ++suffix)
        keys.emplace_back(lower(kvp::ToUtf8(list->countKey)), lower(kvp::ToUtf8(list->prefix + std::u16string(*suffix))));
    }
    return keys;
  }();
  // The printer-data lists: their counts, echoes and whole values by name, and the prefixes of the values
  // of numbered rows.
  static const std::pair<std::set<std::string>, std::vector<std::string>> kData = [&] {
    std::set<std::string> names;
    std::vector<std::string> rows;
    for (const CFG_DATA_LIST* list : CFG_DATA_LISTS) {
      for (const char16_t* name : {list->countValue, list->echo})
        if (name) names.insert(lower(kvp::ToUtf8(name)));
      for (const char16_t* const* v = list->values; *v; ++v) {
        if (list->layout == CfgDataLayout::Rows) rows.push_back(lower(kvp::ToUtf8(*v)));
        else names.insert(lower(kvp::ToUtf8(*v)));
      }
    }
    return std::pair{names, rows};
  }();
  const std::string t = lower(text);
  auto numbered = [&](const std::string& prefix) {
    if (t.compare(0, prefix.size(), prefix) != 0) return false;
    return t.size() == prefix.size() || std::isdigit(static_cast<unsigned char>(t[prefix.size()])) || t[prefix.size()] == '%';
  };
  for (const auto& [count, prefix] : kKeys)
    if (t == count || numbered(prefix)) return true;
  if (kData.first.count(t)) return true;
  return std::any_of(kData.second.begin(), kData.second.end(), numbered);
}

// The tokens of a text without comments.
std::vector<Token> Tokens(const std::string& s) {
  static const char* const kOperators[] = {"->", "::", "+=", "-=", "|=", "&=", "==", "!=", "<=", ">=", "&&", "||", "<<", ">>"};
  std::vector<Token> out;
  out.reserve(s.size() / 4);
  for (size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '"' || c == '\'') {
      size_t end = i + 1;
      for (; end < s.size() && s[end] != c; ++end)
        if (s[end] == '\\') ++end;
      if (c == '"') out.push_back({Token::Literal, s.substr(i + 1, end - i - 1), NamesListKey(s.substr(i + 1, end - i - 1))});
      i = end + 1;
    } else if (IsIdent(c)) {
      size_t end = i;
      while (end < s.size() && IsIdent(s[end])) ++end;
      const std::string word = s.substr(i, end - i);
      static const std::set<std::string> kPrefixes = {"u", "U", "L", "u8"};
      if (end < s.size() && s[end] == '"' && kPrefixes.count(word)) {  // the literal follows
        i = end;
      } else if (end + 1 < s.size() && s[end] == '"' && word.back() == 'R') {  // a raw literal R"d( ... )d"
        size_t open = s.find('(', end);
        std::string close = ")" + s.substr(end + 1, open - end - 1) + "\"";
        size_t stop = s.find(close, open);
        if (stop == std::string::npos) stop = s.size();
        out.push_back({Token::Literal, s.substr(open + 1, stop - open - 1), NamesListKey(s.substr(open + 1, stop - open - 1))});
        i = stop == s.size() ? stop : stop + close.size();
      } else {
        out.push_back({Token::Name, word});
        i = end;
      }
    } else {
      size_t len = 1;
      if (i + 1 < s.size() && std::strchr("-:+|&=!<>", c))
        for (const char* op : kOperators)
          if (op[0] == c && op[1] == s[i + 1]) len = 2;
      out.push_back({Token::Other, s.substr(i, len)});
      i += len;
    }
  }
  return out;
}

// The name a parameter's text declares: the last name before a default or an array bound, or the name of a
// function pointer "(*name)(...)".
std::string ParameterName(const std::string& text) {
  std::vector<Token> t = Tokens(text);
  for (size_t i = 0; i + 2 < t.size(); ++i)
    if (t[i].text == "(" && t[i + 1].text == "*" && t[i + 2].kind == Token::Name) return t[i + 2].text;
  std::string name;
  for (const Token& k : t) {
    if (k.text == "=" || k.text == "[") break;
    if (k.kind == Token::Name) name = k.text;
  }
  static const std::set<std::string> kTypes = {"void", "int", "DWORD", "WORD", "BOOL", "WCHAR", "HANDLE", "char", "bool",
                                               "size_t", "UINT", "LONG", "ULONG", "float", "double"};
  return kTypes.count(name) ? std::string() : name;
}

// The parameters' names of a parameter list's text (without its parentheses).
std::vector<std::string> ParameterNames(const std::string& list) {
  std::vector<std::string> out;
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i <= list.size(); ++i) {
    const char c = i < list.size() ? list[i] : ',';
    if (c == '(' || c == '<' || c == '[' || c == '{') ++depth;
    else if (c == ')' || c == '>' || c == ']' || c == '}') --depth;
    else if (c == ',' && depth <= 0) {
      const std::string one = list.substr(start, i - start);
      if (one.find_first_not_of(" \t\r\n") != std::string::npos && one.find("...") == std::string::npos)
        out.push_back(ParameterName(one));
      start = i + 1;
    }
  }
  if (out.size() == 1 && out[0].empty() && list.find("void") != std::string::npos) out.clear();
  return out;
}

// The functions defined in a source file: each body that follows a parameter list outside any other body.
void ReadFunctions(const std::string& file, const std::string& text, std::vector<Function>* out) {
  const std::string s = WithoutComments(text);
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"' || c == '\'') {
      for (++i; i < s.size() && s[i] != c; ++i)
        if (s[i] == '\\') ++i;
      continue;
    }
    if (c != '{') continue;
    // What comes before the brace: a function's ")" (with const, noexcept, override or a trailing return
    // type between), or a namespace, class or initializer, whose inside is read on.
    size_t j = i;
    while (j > 0 && std::isspace(static_cast<unsigned char>(s[j - 1]))) --j;
    size_t k = j;
    while (k > 0 && (IsIdent(s[k - 1]) || std::isspace(static_cast<unsigned char>(s[k - 1])) || s[k - 1] == ':' ||
                     s[k - 1] == '>' || s[k - 1] == '<' || s[k - 1] == '*' || s[k - 1] == '&' || s[k - 1] == '-'))
      --k;
    if (k == 0 || s[k - 1] != ')') continue;
    const std::string between = s.substr(k, j - k);
    if (between.find("->") == std::string::npos && between.find_first_not_of(" \t\r\nconstexproidvenuafcl") != std::string::npos)
      continue;  // e.g. a constructor's initializer list is read on: its body follows later
    // The name before the parameter list.
    int depth = 0;
    size_t p = k - 1;
    for (; p > 0; --p) {
      if (s[p] == ')') ++depth;
      else if (s[p] == '(' && --depth == 0) break;
    }
    size_t e = p;
    while (e > 0 && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    size_t b = e;
    while (b > 0 && (IsIdent(s[b - 1]) || s[b - 1] == ':' || s[b - 1] == '~')) --b;
    const std::string name = s.substr(b, e - b);
    static const std::set<std::string> kNotFunctions = {"if", "for", "while", "switch", "catch", "return", ""};
    if (kNotFunctions.count(name) || name.find(']') != std::string::npos) continue;
    size_t end = Matching(s, i);
    Function f;
    f.file = file;
    f.name = name.substr(name.rfind(':') == std::string::npos ? 0 : name.rfind(':') + 1);
    f.params = ParameterNames(s.substr(p + 1, k - 1 - p - 1));
    f.body = Tokens(s.substr(i + 1, end - i - 1));
    out->push_back(std::move(f));
    i = end;
  }
}

std::vector<Function> ReadSources() {
  std::vector<Function> functions;
  for (const char* area : {"api", "common", "ui", "hosts", "statusdata", "graphics"}) {
    for (const auto& e : fs::recursive_directory_iterator(fs::path(KV_SOURCE_DIR) / area)) {
      const std::string p = e.path().string();
      const std::string ext = e.path().extension().string();
      if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      if (p.find("/tests/") != std::string::npos || p.find("/bench/") != std::string::npos) continue;
      std::ifstream in(p);
      ReadFunctions(fs::relative(e.path(), KV_SOURCE_DIR).string(), std::string(std::istreambuf_iterator<char>(in), {}),
                    &functions);
    }
  }
  return functions;
}

// ---- Following the names.
//
// What a value may hold, as bits: a list-key name (kKey), or what parameter i held at the call (bit i + 1).
using Labels = uint64_t;
constexpr Labels kKey = 1;
Labels Param(size_t i) { return i < 62 ? Labels(2) << i : 0; }

// What a function does with names, as its callers see it.
struct Summary {
  Labels answer = 0;                // what its answer may hold
  std::map<size_t, Labels> filled;  // what it puts into the buffer or variable a parameter names
  std::set<size_t> written;         // the parameters that reach the section or key of a write
  bool operator==(const Summary&) const = default;
};
using Summaries = std::map<std::string, Summary>;

// Calls outside the sources whose first argument receives the others' text.
const std::set<std::string> kCopiesInto = {"WCopy", "lstrcpyW", "lstrcpynW", "lstrcatW", "wcscpy", "wcsncpy", "wcscat",
                                           "StringCchCopyW", "StringCchCatW", "StringCchPrintfW", "wsprintfW", "swprintf",
                                           "snprintf", "vsnprintf", "sprintf", "memcpy", "Format", "strcpy"};
// Calls outside the sources whose answer is their arguments' text.
const std::set<std::string> kPassesOn = {"WView", "ToUtf16", "FromUtf8", "ToUtf8", "u16string", "u16string_view",
                                         "basic_string", "string", "wstring", "move", "WDup", "Widen"};
// Methods that put their arguments into their object.
const std::set<std::string> kPutsInto = {"append", "assign", "insert", "push_back", "emplace_back", "replace"};
const std::set<std::string> kKeywords = {"return", "else", "case", "new", "delete", "throw", "if", "for", "while",
                                         "switch", "do", "sizeof", "co_return", "goto", "using", "typedef"};

// One function's text followed with the summaries of the functions it calls.
class Flow {
 public:
  Flow(const Function& f, const Summaries& known) : f_(f), known_(known), t_(f.body) {
    for (size_t i = 0; i < f.params.size(); ++i)
      if (!f.params[i].empty()) held_[f.params[i]] |= Param(i);
    for (size_t i = 0; i + 2 < t_.size(); ++i)  // the objects that collect writes
      for (const Collector& c : kCollectors)
        if (t_[i].text == c.type) collectors_[t_[i + 1].kind == Token::Name ? t_[i + 1].text : t_[i + 2].text] = &c;
  }

  // Follows the body until what its names hold settles.
  void Run() {
    std::vector<std::pair<size_t, size_t>> statements;
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < t_.size(); ++i) {
      const std::string& x = t_[i].text;
      if (t_[i].kind != Token::Other) continue;
      // A brace after these opens an initializer, which belongs to its statement; else a block.
      const bool initializer = x == "{" && i > 0 && (t_[i - 1].text == "=" || t_[i - 1].text == "," ||
                                                     t_[i - 1].text == "(" || t_[i - 1].text == "{" ||
                                                     t_[i - 1].text == "return");
      if (x == "(" || x == "[" || initializer || (x == "{" && depth > 0)) ++depth;
      else if (x == ")" || x == "]" || (x == "}" && depth > 0)) --depth;
      else if (depth <= 0 && (x == ";" || x == "{" || x == "}")) {
        if (start < i) statements.emplace_back(start, i);
        start = i + 1;
      }
    }
    if (start < t_.size()) statements.emplace_back(start, t_.size());
    for (int round = 0; round < 8; ++round) {
      grew_ = false;
      for (const auto& [b, e] : statements) Statement(b, e);
      if (!grew_) break;
    }
  }

  Summary summary;
  bool writesKey = false;

 private:
  size_t Close(size_t i, size_t e) const {  // the bracket that closes the one at i
    const std::string open = t_[i].text, close = open == "(" ? ")" : open == "[" ? "]" : "}";
    int depth = 0;
    for (; i < e; ++i) {
      if (t_[i].kind != Token::Other) continue;
      if (t_[i].text == open) ++depth;
      else if (t_[i].text == close && --depth == 0) return i;
    }
    return e;
  }

  std::vector<std::pair<size_t, size_t>> Arguments(size_t b, size_t e) const {
    std::vector<std::pair<size_t, size_t>> out;
    size_t start = b;
    for (size_t i = b; i < e; ++i) {
      if (t_[i].text == "(" || t_[i].text == "[" || t_[i].text == "{") i = Close(i, e);
      else if (t_[i].text == ",") {
        out.emplace_back(start, i);
        start = i + 1;
      }
    }
    if (start < e) out.emplace_back(start, e);
    return out;
  }

  // The name a value is put into: the first of an argument or the root of an assignment's left side.
  std::string Root(size_t b, size_t e) const {
    for (size_t i = b; i < e; ++i)
      if (t_[i].kind == Token::Name && !(i + 1 < e && (t_[i + 1].text == "::" || t_[i + 1].text == "<")))
        return t_[i].text;
    return "";
  }

  void Put(const std::string& name, Labels l) {
    if (name.empty() || !l) return;
    Labels& held = held_[name];
    if ((held | l) == held) return;
    held |= l;
    grew_ = true;
    for (size_t i = 0; i < f_.params.size(); ++i)
      if (f_.params[i] == name && (l & ~Param(i))) summary.filled[i] |= l & ~Param(i);
  }

  // What a called function's labels stand for at this call.
  static Labels Bind(Labels l, const std::vector<Labels>& args) {
    Labels out = l & kKey;
    for (size_t i = 0; i < args.size(); ++i)
      if (l & Param(i)) out |= args[i];
    return out;
  }

  void Reaches(Labels l) {  // a value reaches a section or key written
    if (l & kKey) writesKey = true;
    for (size_t i = 0; i < f_.params.size(); ++i)
      if (l & Param(i)) summary.written.insert(i);
  }

  // Whether a transfer's flags (the tokens between b and e) may ask for a write: they name the write,
  // or name no read and hold a parameter of the caller.
  bool AsksWrite(size_t b, size_t e) const {
    bool read = false, given = false;
    for (size_t i = b; i < e; ++i) {
      if (t_[i].kind != Token::Name) continue;
      const std::string& x = t_[i].text;
      const unsigned long bits = std::isdigit(static_cast<unsigned char>(x[0])) ? std::strtoul(x.c_str(), nullptr, 0) : 0;
      if (x == kWriteFlag || (bits & kWriteBit)) return true;
      read = read || x == kReadFlag || (bits & kReadBit);
      given = given || std::find(f_.params.begin(), f_.params.end(), x) != f_.params.end();
    }
    return !read && given;
  }

  // A section transfer that writes: its section reaches a write. True for a call of such a transfer
  // (whose own body is no guide: what it does turns on its flags).
  bool Transfer(const std::string& name, const std::vector<std::pair<size_t, size_t>>& args,
                const std::vector<Labels>& l) {
    for (const SectionTransfer& x : kSectionTransfers) {
      if (name != x.name) continue;
      if (x.section >= l.size() || x.flags >= args.size()) return true;
      bool writing = AsksWrite(args[x.flags].first, args[x.flags].second);
      if (x.op >= 0 && size_t(x.op) < args.size()) {
        const auto [b, e] = args[size_t(x.op)];
        const bool named = e == b + 1 && t_[b].kind == Token::Name;
        writing = writing && (!named || t_[b].text == kWritingTransfer ||
                              std::find(f_.params.begin(), f_.params.end(), t_[b].text) != f_.params.end());
      }
      if (writing) Reaches(l[x.section]);
      return true;
    }
    return false;
  }

  Labels Call(const std::string& name, const std::string& object, const std::vector<std::pair<size_t, size_t>>& args,
              const std::vector<Labels>& l) {
    Labels all = 0;
    for (Labels x : l) all |= x;
    if (object.empty() && Transfer(name, args, l)) return 0;
    for (const IniWrite& w : kIniWrites)
      if (name == w.name)
        for (int j : w.names)
          if (size_t(j) < l.size()) Reaches(l[j]);
    if (name == "Add")
      if (auto it = collectors_.find(object); it != collectors_.end())
        for (size_t j : it->second->names)
          if (j < l.size()) Reaches(l[j]);
    if (!object.empty() && kPutsInto.count(name)) {
      Put(object, all);
      return all;
    }
    if (object.empty() && !known_.count(name) && held_.count(name)) {  // a call through a function pointer
      if (!args.empty()) Put(Root(args[0].first, args[0].second), held_[name]);
      return held_[name];
    }
    if (auto it = known_.find(name); it != known_.end()) {
      for (size_t j : it->second.written)
        if (j < l.size()) Reaches(l[j]);
      for (const auto& [j, filled] : it->second.filled)
        if (j < args.size()) Put(Root(args[j].first, args[j].second), Bind(filled, l));
      return Bind(it->second.answer, l);
    }
    if (kCopiesInto.count(name) && !args.empty()) {
      const Labels rest = all & ~l[0];
      Put(Root(args[0].first, args[0].second), rest);
      return rest;
    }
    return kPassesOn.count(name) ? all : 0;
  }

  // What the expression between b and e may hold; the calls in it take effect.
  Labels Value(size_t b, size_t e) {
    Labels out = 0;
    for (size_t i = b; i < e;) {
      const Token& k = t_[i];
      if (k.kind == Token::Literal) {
        if (k.key) out |= kKey;
        ++i;
      } else if (k.kind == Token::Name && i + 1 < e && t_[i + 1].text == "(") {
        const size_t close = Close(i + 1, e);
        const auto args = Arguments(i + 2, close);
        std::vector<Labels> l;
        for (const auto& [ab, ae] : args) l.push_back(Value(ab, ae));
        if (k.text == "sizeof") {
        } else if (kKeywords.count(k.text)) {
          for (Labels x : l) out |= x;
        } else {
          const bool member = i > b && (t_[i - 1].text == "." || t_[i - 1].text == "->");
          out |= Call(k.text, member && i >= 2 ? t_[i - 2].text : "", args, l);
        }
        i = close + 1;
      } else if (k.kind == Token::Name) {
        if (auto it = held_.find(k.text); it != held_.end()) {
          out |= it->second;
        } else if (auto fn = known_.find(k.text); fn != known_.end() &&
                                                   (i + 1 == e || t_[i + 1].text == "," || t_[i + 1].text == ")")) {
          // A function handed on by name: what it makes.
          Labels made = fn->second.answer;
          for (const auto& [j, filled] : fn->second.filled) made |= filled;
          out |= made & kKey;
        }
        ++i;
      } else {
        ++i;
      }
    }
    return out;
  }

  void Statement(size_t b, size_t e) {
    if (t_[b].text == "return") {
      summary.answer |= Value(b + 1, e);
      return;
    }
    if (t_[b].text == "for" && b + 1 < e && t_[b + 1].text == "(") {  // for (T name : range): name takes the range's
      const size_t close = Close(b + 1, e);
      for (size_t i = b + 2; i < close; ++i) {
        if (t_[i].text == "(" || t_[i].text == "[") i = Close(i, close);
        if (i < close && t_[i].text == ":") {
          const Labels range = Value(i + 1, close);
          for (size_t j = b + 2; j < i; ++j)
            if (t_[j].kind == Token::Name) Put(t_[j].text, range);
          Value(close + 1, e);
          return;
        }
      }
    }
    int depth = 0;
    for (size_t i = b; i < e; ++i) {  // an assignment at the statement's own level
      const std::string& x = t_[i].text;
      if (t_[i].kind != Token::Other) continue;
      if (x == "(" || x == "[" || x == "{") ++depth;
      else if (x == ")" || x == "]" || x == "}") --depth;
      else if (depth == 0 && (x == "=" || x == "+=")) {
        size_t l = i;  // the left side's root: back over members and indexes
        while (l > b) {
          const std::string& y = t_[l - 1].text;
          if (y == "]") {
            int d = 0;
            for (--l; l > b; --l) {
              if (t_[l].text == "]") ++d;
              else if (t_[l].text == "[" && --d == 0) break;
            }
          } else if (t_[l - 1].kind == Token::Name || y == "." || y == "->" || y == "*") {
            --l;
          } else {
            break;
          }
        }
        Value(b, l);
        size_t r = l;
        while (r < i && (t_[r].kind != Token::Name || (r + 1 < i && t_[r + 1].kind == Token::Name))) ++r;
        Put(r < i ? t_[r].text : "", Value(i + 1, e));
        return;
      }
    }
    for (size_t i = b + 1; i + 1 < e; ++i) {  // a declaration with its constructor's arguments: T name(...)
      if (t_[i].kind != Token::Name || t_[i + 1].text != "(" || kKeywords.count(t_[b].text)) continue;
      const Token& before = t_[i - 1];
      if (!((before.kind == Token::Name && !kKeywords.count(before.text)) || before.text == ">")) continue;
      const size_t close = Close(i + 1, e);
      Value(b, i);
      Put(t_[i].text, Value(i + 2, close));
      Value(close + 1, e);
      return;
    }
    Value(b, e);
  }

  const Function& f_;
  const Summaries& known_;
  const std::vector<Token>& t_;
  std::map<std::string, Labels> held_;
  bool grew_ = false;  // a name came to hold more in this round
  std::map<std::string, const Collector*> collectors_;
};

// The functions that write a list key outside the one path (the file that defines it), each as
// "file: name".
std::vector<std::string> Violations(const std::vector<Function>& functions) {
  std::string pathFile;
  for (const Function& f : functions)
    if (f.name == kOnePath) pathFile = f.file;
  if (pathFile.empty()) return {std::string("the one path ") + kOnePath + " is defined nowhere"};
  // The summaries grow from nothing until they settle (functions of one name share theirs). A function is
  // followed again whenever a summary of a function it names grows; its last run tells whether it writes.
  Summaries known;
  std::map<std::string, std::vector<size_t>> namedBy;  // a name: the functions whose bodies name it
  for (size_t i = 0; i < functions.size(); ++i) {
    known[functions[i].name];
    std::set<std::string> names;
    for (const Token& t : functions[i].body)
      if (t.kind == Token::Name) names.insert(t.text);
    for (const std::string& n : names) namedBy[n].push_back(i);
  }
  std::vector<bool> writes(functions.size()), queued(functions.size(), true);
  std::vector<size_t> work;
  for (size_t i = functions.size(); i-- > 0;) work.push_back(i);
  while (!work.empty()) {
    const size_t i = work.back();
    work.pop_back();
    queued[i] = false;
    const Function& f = functions[i];
    Flow flow(f, known);
    flow.Run();
    writes[i] = flow.writesKey;
    Summary& s = known[f.name];
    const Summary before = s;
    s.answer |= flow.summary.answer;
    for (const auto& [p, l] : flow.summary.filled) s.filled[p] |= l;
    // What the one path writes is the one path's change: a call into its file writes nothing of the
    // caller's (its own transfers compose a list's entry without writing it).
    if (f.file != pathFile) s.written.insert(flow.summary.written.begin(), flow.summary.written.end());
    if (s == before) continue;
    for (size_t j : namedBy[f.name])
      if (!queued[j]) {
        queued[j] = true;
        work.push_back(j);
      }
  }
  std::vector<std::string> found;
  for (size_t i = 0; i < functions.size(); ++i)
    if (writes[i] && functions[i].file != pathFile) found.push_back(functions[i].file + ": " + functions[i].name);
  return found;
}

std::string Lines(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& i : items) out += "  " + i + "\n";
  return out;
}

// The lint finds a count written by its key, an entry written under a name another function makes, and a
// write in a class's method; it passes reads, writes of other keys and the one path itself.
TEST(ListKeysLint, FindsEveryWriterOfAListKeyInAFixture) {
  std::vector<Function> functions;
  ReadFunctions("path.cpp", R"(
int CfgChangeStoredList(SETTING_CONTEXT* ctx) { return WritePrivateProfileStringW(u"us", u"StampCount", u"3", ini); }
)", &functions);
  ReadFunctions("other.cpp", R"(
namespace {
BOOL CfgIniWriteString(const WCHAR* s, const WCHAR* k, const WCHAR* v, const WCHAR* ini) {
  return WritePrivateProfileStringW(s, k, v, ini);  // "StampCount" in a comment is no key
}
const WCHAR* StampName(int n) { static WCHAR s[32]; Format(s, u"Stamp%dus", n); return s; }
}  // namespace
void SaveCount(int n) { WritePrivateProfileStringW(u"us", u"StampCount", u"1", ini); }
void SaveStamp(int n) {
  if (n > 0) CfgIniWriteString(StampName(n), u"wdmWmChar", u"X", ini);
}
int ReadStamp(int n) { return CfgIniGetInt(StampName(n), u"rdmWmKind", 0, ini); }
void SaveOther() { CfgIniWriteString(u"us", u"CmmDefault", u"1", ini); }
struct Keeper {
  Keeper() : n_(0) { Init(); }
  void Method() const { CfgIniWriteString(u"List", u"PresetList3Name", u"", ini); }
  int n_;
};
)", &functions);
  EXPECT_EQ(Violations(functions),
            (std::vector<std::string>{"other.cpp: SaveCount", "other.cpp: SaveStamp", "other.cpp: Method"}));
}

// A function is a writer only where a list key's name reaches what a write names. The readers below each
// name a list key and write something else (through a wrapper, a function that writes on its own, or
// with the key's name as a value); the writers hand the name on through a wrapper's parameter, a buffer a
// function fills, a table of patterns, a function handed on by name or a collection of writes.
TEST(ListKeysLint, TellsReadersFromWritersInAFixture) {
  std::vector<Function> functions;
  ReadFunctions("path.cpp", "int CfgChangeStoredList(SETTING_CONTEXT* ctx) { return 1; }", &functions);
  ReadFunctions("other.cpp", R"(
BOOL CfgIniWriteString(const WCHAR* s, const WCHAR* k, const WCHAR* v, const WCHAR* ini) {
  return WritePrivateProfileStringW(s, k, v, ini);
}
void WriteNumber(const WCHAR* section, const WCHAR* key, int n, const WCHAR* ini) {
  WCHAR text[16] = {};
  Format(text, u"%d", n);
  CfgIniWriteString(section, key, text, ini);
}
void FormatStamp(WCHAR* dst, int n) { Format(dst, u"Stamp%d", n); }
void FormatPattern(WCHAR* dst, const char* pattern, int n) {
  char narrow[32];
  snprintf(narrow, sizeof narrow, pattern, n);
  for (int i = 0; narrow[i]; ++i) dst[i] = narrow[i];
}
void Touch() { CfgIniWriteString(u"us", u"Version", u"2", ini); }
int ReadCount() {
  Touch();
  return CfgIniGetInt(u"us", u"StampCount", 0, ini);
}
void CopyLimit() {
  int n = CfgIniGetInt(u"us", u"CmmCount", 0, ini);
  WriteNumber(u"us", u"CmmMax", n, ini);
}
void RememberStamp(int n) {
  WCHAR section[32];
  FormatStamp(section, n);
  WCHAR kind[8];
  CfgIniGetString(section, u"rdmWmKind", u"", kind, 8, ini);
  CfgIniWriteString(u"us", u"LastStamp", section, ini);
}
void SaveCountThroughWrapper(int n) { WriteNumber(u"us", u"QualityCount", n, ini); }
void SaveStampThroughBuffer(int n) {
  WCHAR section[32];
  FormatStamp(section, n);
  CfgIniWriteString(section, u"wdmWmChar", u"X", ini);
}
void SavePresetsByTable(const WCHAR* printer) {
  static constexpr struct { const char* pattern; } kKeys[] = {{"PresetList%dName"}, {"QualityList%dName"}};
  for (const auto& k : kKeys) {
    WCHAR key[32];
    FormatPattern(key, k.pattern, 0);
    CfgIniWriteString(printer, key, u"", ini);
  }
}
void CopySections(WCHAR* (*format)(WCHAR*, int), const WCHAR* ini) {
  WCHAR section[32];
  format(section, 0);
  WritePrivateProfileSectionW(section, u"a=1\0", ini);
}
WCHAR* FreeSizeName(WCHAR* dst, int n) { std::u16string s = u"FreeSize"; s += u"1"; WCopy(dst, 32, s.c_str()); return dst; }
void CopyFreeSizes(const WCHAR* ini) { CopySections(FreeSizeName, ini); }
void CollectCount(const WCHAR* target) {
  CfgIniWrites writes;
  writes.Add(u"us", u"FreeSizeCount", u"10");
  writes.Write(target);
}
)", &functions);
  EXPECT_EQ(Violations(functions),
            (std::vector<std::string>{"other.cpp: SaveCountThroughWrapper", "other.cpp: SaveStampThroughBuffer",
                                      "other.cpp: SavePresetsByTable", "other.cpp: CopyFreeSizes",
                                      "other.cpp: CollectCount"}));
}

// A list's section written under the printer's name swapped for it (a settings-file transfer into that
// section) is a write of that list: the transfer's flags tell a write from a read, and an operation
// that only loads from a file writes nothing.
TEST(ListKeysLint, SeesAListSectionWrittenUnderAnotherName) {
  std::vector<Function> functions;
  ReadFunctions("path.cpp", "int CfgChangeStoredList(SETTING_CONTEXT* ctx) { return 1; }", &functions);
  ReadFunctions("other.cpp", R"(
WCHAR* LockName(WCHAR* dst, int n) { Format(dst, u"Stamp%dusLock", n); return dst; }
int CfgTransferIniSection(SETTING_CONTEXT* ctx, const WCHAR* section, DWORD flags) {
  return CfgTransferSectionOf(ctx, CfgGetIniPath(ctx), section, flags, CfgTransferSettingsFile);
}
int SaveSection(const WCHAR* section, DWORD flags) { return CfgTransferIniSection(ctx, section, flags); }
int LoadSectionFrom(const WCHAR* file, const WCHAR* section, DWORD flags) {
  return CfgTransferSectionOf(ctx, file, section, flags, InstLoadSettingsFile);
}
void SaveLocks(int n) { WCHAR s[32]; CfgTransferIniSection(ctx, LockName(s, n), kStampClass | 2); }
void LoadLocks(int n) { WCHAR s[32]; CfgTransferIniSection(ctx, LockName(s, n), kStampClass | 1); }
void SaveThroughWrapper(int n) { WCHAR s[32]; SaveSection(LockName(s, n), CFG_TRANSFER_READ); }
void LoadLocksFrom(const WCHAR* file, int n) { WCHAR s[32]; LoadSectionFrom(file, LockName(s, n), CFG_TRANSFER_WRITE); }
void SaveSize(int n) {
  WCHAR s[32];
  Format(s, u"FreeSize%dus", n);
  CfgTransferSectionOf(ctx, ini, s, CFG_TRANSFER_WRITE | CFG_TRANSFER_FREE_SIZE, CfgTransferSettingsFile);
  Format(s, u"FreeSize%dus", n + 1);
  CfgTransferIniSection(ctx, s, CFG_TRANSFER_READ | CFG_TRANSFER_FREE_SIZE);
}
void SaveOther() { CfgTransferIniSection(ctx, u"Defaults", CFG_TRANSFER_WRITE); }
)", &functions);
  EXPECT_EQ(Violations(functions), (std::vector<std::string>{"other.cpp: SaveLocks", "other.cpp: SaveThroughWrapper",
                                                             "other.cpp: SaveSize"}));
}

// A list kept in a printer's data is written only through the one path as well: a count, a numbered row
// and a named value reach a printer-data write, a registry write or a collection of printer-data writes,
// and changes handed to the printer's one replacement are writes of the names they hold; reads of them
// and writes of other values are not.
TEST(ListKeysLint, SeesPrinterDataAndRegistryWritesOfAList) {
  std::vector<Function> functions;
  ReadFunctions("path.cpp", "int CfgChangeStoredList(HANDLE printer, SETTING_CONTEXT* ctx) { return 1; }", &functions);
  ReadFunctions("other.cpp", R"(
void SaveFontCount(HANDLE p) { WORD n = 0; SetPrinterDataW(p, const_cast<LPWSTR>(u"FontTableNum"), 3, &n, 2); }
void SaveRow(HANDLE p, int n) {
  WCHAR name[32];
  Format(name, u"TTFontTable%d", n);
  SetPrinterDataExW(p, u"PrinterDriverData", name, 3, nullptr, 0);
}
void DropLock(HKEY key) { RegDeleteValueW(key, u"LockTrayData"); }
void Changes(HANDLE p) {
  std::vector<kvp::SplDataChange> changes;
  changes.push_back({{}, u"CustomMediaDataNum", false, 3, {}});
  kvp::SplChangePrinterData(p, changes);
}
void Collected(HANDLE p) {
  CfgPrinterDataWrites writes;
  writes.Add(u"DeviceFontNum", 3, nullptr, 2);
  writes.Write(p);
}
void ReadCount(HANDLE p) {
  DWORD t = 0, n = 0;
  GetPrinterDataW(p, const_cast<LPWSTR>(u"FontTableNum"), &t, nullptr, 0, &n);
  SetPrinterDataW(p, const_cast<LPWSTR>(u"BidiFlag"), 3, nullptr, 0);
  RegSetValueExW(nullptr, u"SpoolDirectory", 0, 1, nullptr, 0);
}
)", &functions);
  EXPECT_EQ(Violations(functions), (std::vector<std::string>{"other.cpp: SaveFontCount", "other.cpp: SaveRow",
                                                             "other.cpp: DropLock", "other.cpp: Changes",
                                                             "other.cpp: Collected"}));
}

// The functions that write names of list keys where no list is stored, each writing its keys together:
// the settings bundle's main file, which an export makes new (an import takes its lists bounded by the
// printer's own and only their whole entries), and the programming interface's quality entry 128 and
// scratch stamp 256, which lie beyond the most entries a list holds, so no count names them (a stamp
// saved by any other number goes through the one path).
const std::set<std::string> kNoStoredList = {
    "ui/entry/inst_bundles.cpp: MainFile",
    "common/config/driver_lists.cpp: CfgSaveScratchStamp",
};

// Every function of the driver set that writes a list key outside the one path: none but those that
// write where no list is stored, and each of those still does.
TEST(ListKeysLint, OnlyTheOnePathWritesAListKey) {
  const std::vector<std::string> found = Violations(ReadSources());
  std::vector<std::string> added, moved;
  for (const std::string& f : found)
    if (!kNoStoredList.count(f)) added.push_back(f);
  for (const std::string& f : kNoStoredList)
    if (std::find(found.begin(), found.end(), f) == found.end()) moved.push_back(f);
  EXPECT_TRUE(added.empty()) << "functions that write a list key outside " << kOnePath << ":\n" << Lines(added);
  EXPECT_TRUE(moved.empty()) << "functions that no longer write a list key of their own (take them off the list):\n"
                             << Lines(moved);
}

}  // namespace
