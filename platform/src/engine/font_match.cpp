// The face file fontconfig matches for a family.
#include "font_match.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <tuple>

namespace kvp {

namespace {

// fontconfig's tables are released when the process ends, so leak checks stay quiet.
bool FcReady() {
  static bool ok = [] {
    if (FcInit() != FcTrue) return false;
    std::atexit([] { FcFini(); });
    return true;
  }();
  return ok;
}

// The pattern of a family, weight and slant with the configuration's substitutions applied (null when
// fontconfig is not there); `ch` (when not 0) asks for a face holding that character.
FcPattern* QueryPattern(const std::string& family, LONG weight, bool italic, char32_t ch) {
  if (!FcReady()) return nullptr;
  FcPattern* pat = FcPatternCreate();
  if (!pat) return nullptr;
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pat, FC_WEIGHT, weight >= 600 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  if (ch) {
    if (FcCharSet* cs = FcCharSetCreate()) {
      FcCharSetAddChar(cs, ch);
      FcPatternAddCharSet(pat, FC_CHARSET, cs);
      FcCharSetDestroy(cs);
    }
  }
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  return pat;
}

bool FileOf(FcPattern* m, std::string* file, int* index) {
  FcChar8* path = nullptr;
  if (FcPatternGetString(m, FC_FILE, 0, &path) != FcResultMatch || !path) return false;
  *file = reinterpret_cast<const char*>(path);
  int i = 0;
  *index = FcPatternGetInteger(m, FC_INDEX, 0, &i) == FcResultMatch ? i : 0;
  return true;
}

}  // namespace

bool MatchFallbackFile(const std::string& family, LONG weight, bool italic, char32_t ch, std::string* file,
                       int* index) {
  FcPattern* pat = QueryPattern(family, weight, italic, ch);
  if (!pat) return false;
  FcResult res = FcResultNoMatch;
  FcFontSet* set = FcFontSort(nullptr, pat, FcTrue, nullptr, &res);
  bool found = false;
  for (int i = 0; set && i < set->nfont && !found; ++i) {
    FcPattern* font = set->fonts[i];
    FcCharSet* cs = nullptr;
    FcBool outline = FcFalse;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &cs) != FcResultMatch || !cs || !FcCharSetHasChar(cs, ch)) continue;
    if (FcPatternGetBool(font, FC_OUTLINE, 0, &outline) == FcResultMatch && !outline) continue;
    found = FileOf(font, file, index);
  }
  if (set) FcFontSetDestroy(set);
  FcPatternDestroy(pat);
  return found;
}

bool MatchFontFile(const std::string& family, LONG weight, bool italic, std::string* file, int* index) {
  // The match of a family does not change while the process runs, and asking fontconfig again costs
  // more than drawing the words: every text call of every page names its face.
  struct Match {
    bool found = false;
    std::string file;
    int index = 0;
  };
  static std::mutex mu;
  static auto* known = new std::map<std::tuple<std::string, bool, bool>, Match>();
  const auto key = std::make_tuple(family, weight >= 600, italic);
  {
    std::lock_guard<std::mutex> g(mu);
    auto at = known->find(key);
    if (at != known->end()) {
      if (at->second.found) {
        *file = at->second.file;
        *index = at->second.index;
      }
      return at->second.found;
    }
  }
  FcPattern* pat = QueryPattern(family, weight, italic, 0);
  if (!pat) return false;
  FcResult res = FcResultNoMatch;
  FcPattern* m = FcFontMatch(nullptr, pat, &res);
  Match answer;
  answer.found = m && FileOf(m, &answer.file, &answer.index);
  if (m) FcPatternDestroy(m);
  FcPatternDestroy(pat);
  {
    std::lock_guard<std::mutex> g(mu);
    known->emplace(key, answer);
  }
  if (answer.found) {
    *file = answer.file;
    *index = answer.index;
  }
  return answer.found;
}

}  // namespace kvp
