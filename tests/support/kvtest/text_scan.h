// A small reader of the shape of a text (a number here, a word there), for tests that check lines and
// take parts of them with plain string steps rather than a regular-expression engine: the standard one
// costs much to build and, optimised, draws the compiler's warnings from inside its own headers.
#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kvtest {

// Character classes of the steps.
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsUpperOrDigit(char c) { return (c >= 'A' && c <= 'Z') || IsDigit(c); }
// What a regular expression's \s takes.
inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Reads a text from a position on. Each step takes what it names at the cursor and answers whether it was
// there; a step that fails takes nothing. A run takes as many characters of its class as there are (at
// most `most`) and never gives any back, so a pattern is written so that what follows a run cannot be
// taken by it.
class TextScan {
 public:
  explicit TextScan(std::string_view text, size_t at = 0) : text_(text), at_(at < text.size() ? at : text.size()) {}

  // Exactly `literal`.
  bool Take(std::string_view literal) {
    if (text_.substr(at_, literal.size()) != literal) return false;
    at_ += literal.size();
    return true;
  }
  // `literal` when it is there; always true.
  bool Maybe(std::string_view literal) {
    Take(literal);
    return true;
  }
  // At least `least` and at most `most` characters for which `in` holds; `got`, when given, receives them.
  template <class Class>
  bool Run(Class in, size_t least, size_t most = std::string_view::npos, std::string_view* got = nullptr) {
    size_t end = at_;
    while (end < text_.size() && end - at_ < most && in(text_[end])) ++end;
    if (end - at_ < least) return false;
    if (got) *got = text_.substr(at_, end - at_);
    at_ = end;
    return true;
  }

  bool AtEnd() const { return at_ == text_.size(); }
  size_t At() const { return at_; }
  // What was taken from `from` to the cursor.
  std::string_view Since(size_t from) const { return text_.substr(from, at_ - from); }

 private:
  std::string_view text_;
  size_t at_;
};

// Whether the pattern that `steps` reads is found somewhere in `text`: tried at every position from the
// first on, as a search tries it.
inline bool FoundAnywhere(std::string_view text, const std::function<bool(TextScan&)>& steps) {
  for (size_t at = 0; at < text.size(); ++at) {
    TextScan scan(text, at);
    if (steps(scan)) return true;
  }
  return false;
}

// Every match of a pattern in `text` replaced, leftmost first and never overlapping: `match` reads the
// pattern from a position and answers what replaces the text it took, or nothing where the pattern is not.
inline std::string ReplaceEach(std::string_view text, const std::function<std::optional<std::string>(TextScan&)>& match) {
  std::string out;
  size_t copied = 0;
  for (size_t at = 0; at < text.size();) {
    TextScan scan(text, at);
    std::optional<std::string> with = match(scan);
    if (!with || scan.At() == at) {
      ++at;
      continue;
    }
    out.append(text.substr(copied, at - copied));
    out += *with;
    at = copied = scan.At();
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace kvtest
