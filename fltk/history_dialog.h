// File > History...: the saves of the open file that the history noted, newest first, one line
// each in the core's words (history/history_entries.h), and the choice of one whose record before
// goes into the form.
#pragma once

#include <FL/Fl_Double_Window.H>

#include <vector>

#include "editor/edit_session.h"
#include "form/editor_window.h"
#include "history/history_line.h"
#include "history/save_history.h"

class Fl_Button;
class Fl_Hold_Browser;

// The dialog's layout, in pixels: a heading, the list under it, and the buttons in a row at the
// bottom right. A little smaller than the window, so that it shows over it; a summary wider than
// the list scrolls.
constexpr int historyDialogWidth = windowWidth - 20;
constexpr int historyDialogHeight = 300;
constexpr int historyMargin = 10;
constexpr int historyHeadingHeight = 20;
constexpr int historyListX = historyMargin;
constexpr int historyListY = historyMargin + historyHeadingHeight + 5;
constexpr int historyButtonWidth = 120;  // Put in Form beside the Return key's arrow
constexpr int historyButtonHeight = 25;
constexpr int historyListHeight =
    historyDialogHeight - historyListY - 2 * historyMargin - historyButtonHeight;

class HistoryDialog : public Fl_Double_Window {
  public:
    // Lists the entries of the save that `session` edits, as the history at `historyPath` holds
    // them, each with its state against what followed it (for the newest, the save as it is now).
    HistoryDialog(const EditSession& session, const char* historyPath);

    Fl_Hold_Browser& list() { return *list_; }
    Fl_Button& takeButton() { return *take_; }
    // Why the history could not be read; RecordFileError::None when it was (a missing one is
    // empty).
    RecordFileError readError() const { return readError_; }
    // The entry whose line was chosen (double-click, or Put in Form), nullptr until one is.
    const HistoryEntry* chosen() const { return chosen_; }
    // Chooses the selected line's entry, if any, and closes the dialog.
    void takeSelected();

  private:
    std::vector<HistoryEntry> entries_;  // newest first, as the lines are
    Fl_Hold_Browser* list_;
    Fl_Button* take_;
    const HistoryEntry* chosen_ = nullptr;
    RecordFileError readError_{};  // X11 defines None
};

// Shows the dialog modal, centred over `over`, until it is closed; true with the chosen entry's
// record before in `before`, false when none was chosen (Cancel, Escape, the closing button). A
// history that cannot be read is said so in a message box instead.
bool chooseFromHistory(const EditSession& session, const SaveHistory& history,
                       const Fl_Window& over, CharacterRecord* before);
