// The host programs' manual (docs/kvhost.md), built into kvhost and zarndump: their help is the manual's
// own text, so the two cannot drift apart.
#pragma once
#include <string>
#include <vector>

namespace kvman {

// The section under the heading "## NAME" (NAME matched without regard to case) as plain text for a
// terminal: its heading line, code blocks indented, the mark-up of inline code and links dropped. Empty
// when the manual has no such section.
std::string Section(const std::string& name);

// The synopsis of a section: the lines of its first code block marked ```text, as written. Empty when there is none.
std::vector<std::string> Synopsis(const std::string& name);

// The manual's text before its first section, as plain text without the title line.
std::string Introduction();

}  // namespace kvman
