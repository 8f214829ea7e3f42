// The text lint of the sheets and dialogs: walks a dialog's controls as the platform shows them and
// names every text a user should not see, every caption its control cuts, overlapping siblings, labels
// left beside hidden controls, owner-drawn buttons without a caption, characters drawn as boxes, a gap
// left in the column of a dialog's closing buttons and a button splitting a column of check boxes.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kvplat/window.h"

namespace uilint {

// What a check found: "DIALOG/CONTROL (check) text: why".
struct Finding {
  std::string dialog;
  int control = 0;
  char check = 0;  // 'a'..'h' texts and layout; the sense lint's letters are its own
  std::string text, why;
  std::string Line() const;
};

// A library a lint reads templates and captions from, held by a reference of its own: the context that
// lent it gives it back to the loader when the change watch can no longer vouch for its file, while the
// lint still reads from it.
class HeldLibrary {
 public:
  explicit HeldLibrary(HMODULE lent);
  ~HeldLibrary();
  HeldLibrary(const HeldLibrary&) = delete;
  HeldLibrary& operator=(const HeldLibrary&) = delete;
  operator HMODULE() const { return module_; }

 private:
  HMODULE module_ = nullptr;
};

class TextLint {
 public:
  // `library` loads the owner-drawn buttons' captions; `japanese` adds the run-of-ASCII check.
  TextLint(HMODULE library, bool japanese) : library_(library), japanese_(japanese) {}
  // Lints the visible children of `dialog`. `exempt` controls keep their texts (the settings tree).
  void Walk(HWND dialog, const std::string& name, const std::vector<int>& exempt = {});
  const std::vector<Finding>& Findings() const { return findings_; }
  bool Fired(char check) const;
  std::string Report() const;
  // Whether `c` drawn in `window`'s font comes out as the missing-glyph box.
  bool DrawnAsBox(HWND window, char16_t c);
  // Takes the findings of one check out of the list.
  std::vector<Finding> Take(char check);

 private:
  void Add(const std::string& dialog, int id, char check, const std::u16string& text, const std::string& why);
  void Placeholder(const std::string& dialog, int id, const std::u16string& text, bool label);
  void Fits(const std::string& dialog, HWND control, int id, const std::u16string& text, int room);
  void Glyphs(const std::string& dialog, HWND control, int id, const std::u16string& text);
  bool Box(HFONT font, char16_t c);
  void ClosingColumn(const std::string& dialog, HWND window, const std::vector<HWND>& kids);
  void ButtonAmongBoxes(const std::string& dialog, const std::vector<HWND>& kids);
  // What the owner of an owner-drawn list paints in each of its `count` items (`item` gives the place and
  // the data of one): every run of text lies inside the cell it is clipped to and inside the item.
  void Painted(const std::string& dialog, HWND control, int id, UINT type, int count,
               const std::function<std::pair<RECT, ULONG_PTR>(int)>& item);

  HeldLibrary library_;
  bool japanese_;
  std::vector<Finding> findings_;
  std::map<std::pair<HFONT, char16_t>, bool> boxes_;
};

}  // namespace uilint
