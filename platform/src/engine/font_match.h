// The face file fontconfig matches for a family, shared by the window drawing layer and the engine.
#pragma once
#include <string>

#include "kvplat/types.h"

namespace kvp {

// The file and face index for a family, weight (600 and above: bold) and slant. False when fontconfig
// cannot start or matches nothing.
bool MatchFontFile(const std::string& family, LONG weight, bool italic, std::string* file, int* index);
// The outline face fontconfig ranks first for the family, weight and slant among those whose character
// set holds `ch`: where text falls back to when the matched face lacks a character. False when no
// installed outline face has it.
bool MatchFallbackFile(const std::string& family, LONG weight, bool italic, char32_t ch, std::string* file,
                       int* index);

}  // namespace kvp
