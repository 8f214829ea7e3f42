// Reads the embedded manual: sections are the "## " headings, code blocks are fenced with ```.
#include "manual.h"

#include <cctype>
#include <sstream>

// Cuts plain text out of one embedded Markdown string. Each public call splits the whole string
// into lines again, so nothing is kept between calls. Section and Synopsis pick their lines
// through SectionLines; Section and Introduction pass theirs on to Render, which drops fences and
// inline mark-up, while Synopsis returns its lines untouched.
extern const char kKvManualText[];

namespace kvman {
namespace {

// Matches an opening fence with a language word and a bare closing one alike, so callers must
// track which of the two they are at.
bool IsFence(const std::string& line) { return line.rfind("```", 0) == 0; }

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::vector<std::string> Lines() {
  std::vector<std::string> lines;
  std::istringstream in(kKvManualText);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines of a section, its heading first; a "## " inside a code block is no heading.
std::vector<std::string> SectionLines(const std::string& name) {
  std::vector<std::string> all = Lines(), out;
  bool inCode = false, inSection = false;
  for (const std::string& line : all) {
    if (IsFence(line)) inCode = !inCode;
    if (!inCode && line.rfind("## ", 0) == 0) {
      // The next heading of the same level ends the section; "### " does not match "## ", so
      // subsections stay in.
      if (inSection) break;
      inSection = Lower(line.substr(3)) == Lower(name);
    }
    if (inSection) out.push_back(line);
  }
  return out;
}

// One line without its inline mark-up: `code` loses its quotes, [text](target) becomes "text (target)".
std::string Plain(const std::string& line) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '`') continue;
    if (line[i] == '[') {
      size_t close = line.find("](", i);
      size_t end = close == std::string::npos ? close : line.find(')', close);
      // In "[a [b](c)" the second bracket lies before "](", so the first is copied as it is and
      // the loop goes on to the inner link.
      if (end != std::string::npos && line.find('[', i + 1) > close) {
        std::string text = line.substr(i + 1, close - i - 1), target = line.substr(close + 2, end - close - 2);
        // "[x](y)" gives "x (y)", but "[x](#y)" only "x", as a jump within the manual means
        // nothing on a terminal.
        out += Plain(text) + (target.rfind('#', 0) == 0 ? "" : " (" + target + ")");
        i = end;
        continue;
      }
    }
    out += line[i];
  }
  return out;
}

std::string Render(const std::vector<std::string>& lines) {
  std::string out;
  bool inCode = false;
  for (const std::string& line : lines) {
    if (IsFence(line)) {
      inCode = !inCode;
      continue;
    }
    if (inCode) out += "    " + line + "\n";
    else if (line.rfind('#', 0) == 0) out += Plain(line.substr(line.find(' ') + 1)) + "\n";
    else out += Plain(line) + "\n";
  }
  while (out.size() > 1 && out[out.size() - 1] == '\n' && out[out.size() - 2] == '\n') out.pop_back();
  return out;
}

}  // namespace

std::string Section(const std::string& name) {
  std::vector<std::string> lines = SectionLines(name);
  return lines.empty() ? std::string() : Render(lines);
}

std::vector<std::string> Synopsis(const std::string& name) {
  std::vector<std::string> out;
  bool inCode = false;
  for (const std::string& line : SectionLines(name)) {
    if (inCode && IsFence(line)) break;
    if (line == "```text") {
      inCode = true;
      continue;
    }
    if (inCode) out.push_back(line);
  }
  return out;
}

std::string Introduction() {
  std::vector<std::string> intro;
  for (const std::string& line : Lines()) {
    if (line.rfind("## ", 0) == 0) break;
    if (line.rfind("# ", 0) != 0) intro.push_back(line);
  }
  while (!intro.empty() && intro.front().empty()) intro.erase(intro.begin());
  return Render(intro);
}

}  // namespace kvman
