// The sense lint of the live sheets and dialogs: what a user sees makes sense, beyond its texts. A value drawn as a
// number where its setting has value texts, or a choice named by its stored number (g), a static bound to a setting
// that still shows its template text (h) or names a tray the printer lacks (t), an enabled combo or list without items,
// a greyed one of a switch without its two states, a preset list that leaves presets out, or an item that shows neither
// a text nor a picture (i), an enabled button whose click opens and changes nothing (j), a view to read that closes with OK and
// Cancel (d), a dialog whose visible
// controls are only labels and closers, a frame shown around nothing, a picture with nothing to draw or a tick that
// keeps nothing (k), two visible controls with the same caption (l), a number field without a number (m), a number
// field whose text is not a number of its unit (n), a second number field of one setting on a page or a check list's
// switch of a setting another control of the page chooses (p), a radio group,
// radio buttons side by side or a drop-down list with nothing chosen (r), text or rows that overflow their box with no
// way to scroll to the rest (o), a Latin-script word in a Japanese dialog that no user typed (e), a setting shown in a
// dialog differently from its summary line (s), a field enabled while the tick it is named after is off (w), a grid's
// column head that nothing shown in the dialog sets (c), switches of a check list named alike but for a number, a
// switch's list whose two states the printer names as two things shown as off and on (g), and a proposed name that OK
// does not store (q), a bar whose thumb does not stand where its field's value stands (v), a list of several
// rows that shows one at a time (a) and closing buttons halfway up a column of fields (b). Its findings share
// the text lint's form.
#pragma once
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "kvplat/window.h"
#include "sheets/tests/lint/text_lint.h"

struct SETTING_CONTEXT;
struct CONTROL_DESC;
struct ITEM_DESC;
struct DIALOG_DESC;

namespace uilint {

class SenseLint {
 public:
  // `ctx` holds the open dialogs' tables; `library` their templates.
  SenseLint(SETTING_CONTEXT* ctx, HMODULE library, bool japanese = false)
      : ctx_(ctx), library_(library), japanese_(japanese) {}
  // Checks (g), (h), (t), (i), (k), (l), (m), (n), (p), (r), (o), (w), (e) and (c) over the visible children of the
  // open dialog or page `id` (of a nested sheet's frame, also over the page it shows), and keeps what its
  // controls and summaries show for (s).
  // `closers` are the ids of the buttons that only close or reset it (OK, Cancel, Defaults ...).
  void Walk(HWND dialog, WORD id, const std::string& name, const std::set<int>& closers);
  // (j): each visible, enabled button of `dialog` other than the closers is clicked through `click`, which
  // answers whether the click opened a window or a message box; a click that neither opened anything nor
  // changed a setting (`settings` gives their values) or a control of the dialog is a finding.
  void Clicks(HWND dialog, const std::string& name, const std::set<int>& closers,
              const std::function<bool(HWND button)>& click, const std::function<std::string()>& settings);
  // (d): a dialog of its own that closes with both OK and Cancel while nothing in it can change a setting:
  // no field to type into, no tick, radio button, drop-down list or other button enabled, and no row of an
  // enabled list that, chosen, changes a setting (`settings` gives their values). A view to read closes
  // with one button; OK and Cancel offer a choice between keeping and dropping what was never changed.
  void ReadOnlyView(HWND dialog, const std::string& name, const std::set<int>& closers,
                    const std::function<std::string()>& settings);
  // (s): each summary line against what the dialogs walked so far show for the same setting: a choice or
  // static bound to it, another summary's line of it, or a static that names it under the summary's own
  // label ("Pages per sheet: Off"); a static listing values one a line under the label (the values a lock
  // allows) shows the summary's value when the list holds it.
  void CompareSummaries();
  // (q): a name a dialog proposed (`proposed`, shown in its field `id`) that OK, pressed without typing,
  // did not store as shown: `stored` is what the list shows of the entry the press added (empty: none),
  // `said` what the press was told.
  void ProposedName(const std::string& dialog, int id, const std::u16string& proposed, const std::u16string& stored,
                    const std::u16string& said);
  // (u): each dialog of `offered` (pages of the sheets among them) that no walk reached (`reached`, from
  // ReachWalk): the printer offers it, and nothing a user can operate on the sheets opens it.
  void Unreached(const std::string& language, const std::set<int>& offered, const std::set<int>& reached);
  // (f): each choice of a one-off custom size (ReachWalk::SilentCustomSizes) that opened nothing: the job
  // would take a size the user never typed.
  void SilentCustomSizes(const std::string& language, const std::vector<std::tuple<int, int, std::u16string>>& choices);
  // How many comparisons of (s) each dialog or page (by number) took part in.
  const std::map<int, int>& Compared() const { return compared_; }
  const std::vector<Finding>& Findings() const { return findings_; }
  std::string Report() const;
  // Whether a setting of that item key has texts for its values: a pick or boolean node, a bit, a value map.
  bool HasValueTexts(WORD key) const;

 private:
  void Add(const std::string& dialog, int id, char check, const std::u16string& text, const std::string& why);
  void Summary(const std::string& dialog, HWND control, int id, const void* extra);
  void Overflow(const std::string& dialog, HWND w, int id, const std::u16string& cls);
  void Radios(const std::string& dialog, HWND dialogWindow);
  void Switches(const std::string& dialog, HWND dialogWindow);
  void ColumnHeads(const std::string& dialog, HWND dialogWindow);
  void NumberedChoices(const std::string& dialog, HWND w, int id, bool combo, const ITEM_DESC* row);
  void SwitchStates(const std::string& dialog, HWND w, int id, const CONTROL_DESC* control);
  void BlankItem(const std::string& dialog, HWND w, int id, bool combo, const CONTROL_DESC* control);
  void Latin(const std::string& dialog, HWND w, int id, const std::u16string& cls, bool typed);
  void Bars(const std::string& dialog, HWND dialogWindow, DIALOG_DESC* desc);
  void ListRows(const std::string& dialog, HWND dialogWindow);
  void ButtonColumn(const std::string& dialog, HWND dialogWindow);

  SETTING_CONTEXT* ctx_;
  HeldLibrary library_;
  bool japanese_;
  std::vector<Finding> findings_;
  // For (s): what a dialog's combo or static shows for a setting (by key), and the summaries' lines.
  struct Shown {
    std::string dialog;
    int control;
    std::u16string text;
  };
  std::map<WORD, std::vector<Shown>> shown_;
  struct SummaryLine {
    std::string dialog;
    int control;
    WORD key;
    std::u16string label, value;
  };
  std::vector<SummaryLine> summaryLines_;
  // Every static text shown, for the ones that name a setting under a summary's label.
  std::vector<Shown> statics_;
  std::map<int, int> compared_;
};

// What a user opens from the sheets, for (u). Walk takes a page of a sheet that is open and showing it:
// each visible, enabled control of it but the closers is operated as a user operates it (a push button
// clicked, a tick clicked and clicked back, each other radio button of a group and each other row of a
// drop-down or list chosen and the choice put back, Shift and Ctrl with a right double-click over each
// label and picture), and whatever dialog opens on the way, by whatever road the sheet takes to it (a rule
// action of the printer's data, a feature module, a button of a nested sheet's frame), is reached, walked
// the same way, each once, and cancelled; a nested sheet's pages are all reached. A message box on the way
// is answered with its first button, as a user who goes on.
class ReachWalk {
 public:
  // `ctx` is the context the sheets run on; `closers` the buttons that only close a dialog.
  ReachWalk(SETTING_CONTEXT* ctx, std::set<int> closers) : ctx_(ctx), closers_(std::move(closers)) {}
  void Walk(HWND page, WORD id);
  // The dialogs and pages reached so far.
  const std::set<int>& Reached() const { return reached_; }
  // The choices of a size list that chose a one-off custom size (typed for the job, not a stored one) and
  // opened nothing: {page or dialog, control, the choice's text}.
  const std::vector<std::tuple<int, int, std::u16string>>& SilentCustomSizes() const { return silentCustomSizes_; }

 private:
  // One act of the user, with whatever it opens walked; the script is left empty. True when it opened a
  // window.
  bool Operate(const std::function<void()>& act);
  // Where a modal loop waits during an act: what opened, if anything.
  void Opened();
  void WalkControls(HWND window);

  SETTING_CONTEXT* ctx_;
  std::set<int> closers_;
  std::set<int> reached_, walked_;
  std::vector<std::tuple<int, int, std::u16string>> silentCustomSizes_;
  int opened_ = 0;  // windows the acts opened
  // The acts under way, innermost last: the window that was active and the dialog in use when each began.
  struct Act {
    HWND active;
    int inUse;
  };
  std::vector<Act> acts_;
};

// The state of a dialog's children a click may change: texts, visibility, enabling, checks, selections, counts.
std::string ChildrenState(HWND dialog);

}  // namespace uilint
