// The lint of the stored lists: no function of the driver set writes a list key (a list's count key or a
// key or section of one of its entries, as the lists' descriptions name them) except through the one
// path that changes a list as a whole. The sources are read as text: every function that names a list
// key, directly or through a function that makes such a name, and writes the INI, directly or through a
// function that does, is reported, unless it is a function of the one path's own file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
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

// The calls that write a profile file, the roots of every INI writer.
const char* const kIniWrites[] = {"WritePrivateProfileStringW", "WritePrivateProfileSectionW", "WritePrivateProfileStructW",
                                  "WriteProfileStringW", "WriteProfileStrings"};
// The one path, found by the name of its definition.
const char* const kOnePath = "CfgChangeStoredList";

struct Function {
  std::string file, name, body;
  std::set<std::string> calls;  // identifiers followed by '('
  bool namesKey = false;         // a string literal of the body names a list key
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
  const std::string t = lower(text);
  for (const CFG_STORED_LIST* list : CFG_STORED_LISTS) {
    if (t == lower(kvp::ToUtf8(list->countKey))) return true;
    const std::string prefix = lower(kvp::ToUtf8(list->prefix));
    if (t.compare(0, prefix.size(), prefix) != 0) continue;
    if (t.size() == prefix.size() || std::isdigit(static_cast<unsigned char>(t[prefix.size()])) || t[prefix.size()] == '%')
      return true;
  }
  return false;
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
    f.body = s.substr(i, end - i + 1);
    for (size_t q = 0; q < f.body.size(); ++q) {
      if (f.body[q] == '"') {
        size_t close = q + 1;
        for (; close < f.body.size() && f.body[close] != '"'; ++close)
          if (f.body[close] == '\\') ++close;
        if (NamesListKey(f.body.substr(q + 1, close - q - 1))) f.namesKey = true;
        q = close;
      } else if (f.body[q] == '(' && q > 0) {
        size_t r = q;
        while (r > 0 && std::isspace(static_cast<unsigned char>(f.body[r - 1]))) --r;
        size_t l = r;
        while (l > 0 && IsIdent(f.body[l - 1])) --l;
        if (l < r) f.calls.insert(f.body.substr(l, r - l));
      }
    }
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

// The functions that write a list key outside the one path (the file that defines it), each as
// "file: name".
std::vector<std::string> Violations(const std::vector<Function>& functions) {
  std::string pathFile;
  for (const Function& f : functions)
    if (f.name == kOnePath) pathFile = f.file;
  if (pathFile.empty()) return {std::string("the one path ") + kOnePath + " is defined nowhere"};
  // INI writers: the calls above, and every function that calls one (by name, to a fixed point).
  std::set<std::string> writers(std::begin(kIniWrites), std::end(kIniWrites));
  for (bool grew = true; grew;) {
    grew = false;
    for (const Function& f : functions) {
      if (writers.count(f.name) || f.file == pathFile) continue;
      for (const std::string& c : f.calls)
        if (writers.count(c)) {
          writers.insert(f.name);
          grew = true;
          break;
        }
    }
  }
  // Name makers: functions that name a list key and write nothing.
  std::set<std::string> makers;
  for (const Function& f : functions)
    if (f.namesKey && !writers.count(f.name)) makers.insert(f.name);
  std::vector<std::string> found;
  for (const Function& f : functions) {
    if (f.file == pathFile) continue;
    bool writes = false, names = f.namesKey;
    for (const std::string& c : f.calls) {
      writes = writes || writers.count(c);
      names = names || makers.count(c);
    }
    if (writes && names) found.push_back(f.file + ": " + f.name);
  }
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

// The functions that still write list keys of their own while their callers move onto the one path:
// each leaves this list when it no longer does (the lint says so), and the list ends empty.
const std::set<std::string> kStillMoving = {
    "api/api_frame.cpp: WriteApiQualityEntry",
    "common/settings/cmm_module.cpp: CopyLimits",
    "common/settings/lock_module.cpp: ApplyLockToEntries",
    "ui/features/fm_cmm.cpp: KV_FM_COMMAND",
    "ui/features/fm_stored_lists.cpp: FmSetCustomSizeCount",
    "ui/entry/inst_user_state.cpp: InstCorrectTsIni",
    "ui/entry/inst_user_state.cpp: InstCopyBatchInstallToUser",
    "ui/entry/inst_user_state.cpp: EnsureClientConnection",
    "ui/entry/inst_user_state.cpp: InstEnsureInstalled",
    "ui/entry/inst_remote.cpp: CopyRemoteLists",
    "ui/entry/inst_remote.cpp: InstFetchRemoteConfigFull",
    "ui/entry/inst_bundle_apply.cpp: InstLoadBundleFreeSizes",
    "ui/entry/inst_bundles.cpp: MainFile",
    "ui/entry/inst_bundles.cpp: PresetFile",
    "ui/entry/inst_bundles.cpp: QualityFile",
    "ui/entry/inst_events.cpp: InstOnAddConnection",
    "ui/entry/inst_ini_keys.cpp: MergeCustomSizes",
    "ui/entry/inst_ini_keys.cpp: MergeStamps",
    "ui/entry/inst_ini_keys.cpp: InstCopyDefaultFreeSizes",
    "ui/entry/inst_ini_keys.cpp: InstRepairListEntries",
    "ui/sheets/dlg_proc.cpp: SavePreset",
    "hosts/kvhost/cmd_lists.cpp: RunPrinterLists",
    "ui/features/fm_lists.cpp: FmLoadPreset",
    "ui/features/fm_lists.cpp: FmSavePreset",
    "ui/features/fm_lists.cpp: FmSaveQualityEntry",
};

// Every function of the driver set that writes a list key outside the one path: none but those still
// moving, and each of those still does. Switched off for now: following calls from the profile writes
// also reaches readers that only call a function writing elsewhere (PresetNames, StgGetCmmCount, ...), so
// its answer is not yet one to hold the tree to.
TEST(ListKeysLint, DISABLED_OnlyTheOnePathWritesAListKey) {
  const std::vector<std::string> found = Violations(ReadSources());
  std::vector<std::string> added, moved;
  for (const std::string& f : found)
    if (!kStillMoving.count(f)) added.push_back(f);
  for (const std::string& f : kStillMoving)
    if (std::find(found.begin(), found.end(), f) == found.end()) moved.push_back(f);
  EXPECT_TRUE(added.empty()) << "functions that write a list key outside " << kOnePath << ":\n" << Lines(added);
  EXPECT_TRUE(moved.empty()) << "functions that no longer write a list key of their own (take them off the list):\n"
                             << Lines(moved);
}

}  // namespace
