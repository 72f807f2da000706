/*
 * Builds File > History's dialog from the save's history and returns the chosen entry. The
 * constructor reads the entries oldest first, works out each one's state, then keeps them newest
 * first, so browser line n (FLTK counts from 1) is entries_[n - 1]. The list and button callbacks
 * reach the dialog through their widget's window(). A double-click, or Put in Form, calls
 * takeSelected, which stores a pointer into entries_ and hides the window. chooseFromHistory waits
 * for that hide and copies the record before out while the dialog still lives.
 */
#include "fltk/history_dialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Return_Button.H>

#include "editor/editor_commands.h"
#include "fltk/fltk_editor.h"
#include "fltk/fltk_form.h"
#include "history/history_entries.h"
#include "record/retry_timer.h"
#include "text/bounded_text.h"
#include "text/code_page.h"

namespace {

// The save's entries, oldest first.
std::vector<HistoryEntry> readEntries(const EditSession& session, const char* historyPath,
                                      RecordFileError* error) {
    const FileAccess& files = filesOf(session);
    // The history names a save by its full path; the path as loaded where it is gone meanwhile.
    char identity[savePathSize];
    // When fullPath fails, the path as the session holds it is used unchanged.
    const char* save =
        files.fullPath(session.path, identity, sizeof identity) ? identity : session.path;
    std::vector<HistoryEntry> entries;
    *error = readSaveHistory(
                 files, historyPath, save,
                 [](void* context, const HistoryEntry& entry) {
                     // The lambda captures nothing and gets the vector through the context pointer
                     // instead. Entries read before an error stay in the vector, and only the
                     // read's error is kept.
                     static_cast<std::vector<HistoryEntry>*>(context)->push_back(entry);
                     return true;
                 },
                 &entries)
                 .error;
    return entries;
}

// Each entry's state: against the next entry's record before, and the newest against the save as
// it is now, tried again for a moment while another program holds it.
std::vector<EntryState> statesOf(const std::vector<HistoryEntry>& entries,
                                 const EditSession& session) {
    std::vector<EntryState> states;
    // Each entry is paired with the next one's record before. With 3 entries this loop gives
    // states 0 and 1, and state 2, the newest, is compared with the disk. `i + 1 < size` also
    // keeps an empty vector from underflowing.
    for (std::size_t i = 0; i + 1 < entries.size(); ++i)
        states.push_back(
            entryState(entries[i], &entries[i + 1].before, entries[i + 1].length, false));
    // With no entries there is no newest entry, so the save is not read at all.
    if (entries.empty()) return states;
    const FileAccess& files = filesOf(session);
    CharacterRecord now, onDisk;
    FileStamp stamp{};
    RetryTimer retry = startRetrying(files, briefRetryMicroseconds);
    RecordFileError error;
    // The read happens in the condition, so the body is empty. It is retried only while another
    // program holds the file and the timer allows another pause. Any error left at the end gives
    // the newest entry no record to compare with.
    while (heldByAnotherProgram(
               error = readRecordFile(files, session.path, now, onDisk, stamp, FileUse::Read)) &&
           pauseBeforeRetry(retry)) {
    }
    states.push_back(entryState(entries.back(), error == RecordFileError::None ? &now : nullptr,
                                stamp.length, true));
    return states;
}

void onListed(Fl_Widget* list, void*) {
    auto* dialog = static_cast<HistoryDialog*>(list->window());
    // value() is 0 when no line is selected, so Put in Form is enabled only while a line is
    // selected.
    bool selected = dialog->list().value() > 0;
    if (selected)
        dialog->takeButton().activate();
    else
        dialog->takeButton().deactivate();
    // The second release of a double-click takes the line, as the button would.
    if (selected && Fl::event() == FL_RELEASE && Fl::event_clicks() > 0) dialog->takeSelected();
}

void onTake(Fl_Widget* button, void*) {
    static_cast<HistoryDialog*>(button->window())->takeSelected();
}

void onCancel(Fl_Widget* button, void*) {
    // The window hides without setting chosen_, so chooseFromHistory returns false.
    button->window()->hide();
}

}  // namespace

HistoryDialog::HistoryDialog(const EditSession& session, const char* historyPath)
    : Fl_Double_Window(historyDialogWidth, historyDialogHeight, historyDialogTitle) {
    std::vector<HistoryEntry> oldestFirst = readEntries(session, historyPath, &readError_);
    // states stays oldest first; the summary loop below reads it from the end.
    std::vector<EntryState> states = statesOf(oldestFirst, session);
    entries_.assign(oldestFirst.rbegin(), oldestFirst.rend());

    constexpr int innerWidth = historyDialogWidth - 2 * historyMargin;
    auto* heading = new Fl_Box(historyMargin, historyMargin, innerWidth, historyHeadingHeight,
                               historyDialogHeading);
    heading->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
    list_ = new Fl_Hold_Browser(historyListX, historyListY, innerWidth, historyListHeight);
    // The summaries start with "@0", which FLTK would otherwise take for a format of the line.
    list_->format_char(0);
    list_->textsize(formFontSize);
    list_->callback(onListed);
    // Both buttons sit at the right with one margin between them and one after. At 540 wide:
    // buttonX = 540 - 2 * 130 = 280, Cancel starts at 410 and ends at 530. buttonY = 300 - 10 - 25
    // = 265.
    int buttonY = historyDialogHeight - historyMargin - historyButtonHeight;
    int buttonX = historyDialogWidth - 2 * (historyButtonWidth + historyMargin);
    take_ = new Fl_Return_Button(buttonX, buttonY, historyButtonWidth, historyButtonHeight,
                                 historyTakeButton);
    take_->callback(onTake);
    auto* cancel = new Fl_Button(buttonX + historyButtonWidth + historyMargin, buttonY,
                                 historyButtonWidth, historyButtonHeight, historyCancelButton);
    cancel->callback(onCancel);
    // Closes the window's group, so no later widget is added to it by accident.
    end();

    char summary[8192];  // room for every field changed, names in UTF-8
    const NameShown names{session.codePage, codePageToUtf8};
    for (std::size_t number = 0; number < entries_.size(); ++number) {
        BoundedText text = startText(summary, sizeof summary);
        appendEntrySummary(text, static_cast<int>(number), entries_[number],
                           states[states.size() - 1 - number], &names, historyArrow);
        list_->add(shownText(summary).c_str());
    }
    if (entries_.empty()) {
        // The placeholder line is deactivated with the button, and takeSelected's range check
        // refuses it too.
        list_->add(historyEmptyText);
        list_->deactivate();
        take_->deactivate();
    } else {
        // Selected, so that the keyboard starts at the newest: FLTK's arrows move from the
        // selection, and from no selection Down would skip the first line.
        list_->value(1);
    }
}

void HistoryDialog::takeSelected() {
    int line = list_->value();
    // This refuses 0 (no selection) and any line past the entries, such as the placeholder.
    if (line < 1 || static_cast<std::size_t>(line) > entries_.size()) return;
    chosen_ = &entries_[line - 1];
    hide();
}

bool chooseFromHistory(const EditSession& session, const SaveHistory& history,
                       const Fl_Window& over, CharacterRecord* before) {
    HistoryDialog dialog(session, history.file);
    // The history is read while the dialog is built, so an unreadable one is reported before
    // anything is shown.
    if (dialog.readError() != RecordFileError::None) {
        char text[messageTextSize];
        describeHistoryUnreadable(history, dialog.readError(), text, sizeof text);
        showEditorMessage(EditorMessage{text, historyDialogTitle, MessageIcon::Error});
        return false;
    }
    dialog.set_modal();
    dialog.position(over.x() + (over.w() - dialog.w()) / 2, over.y() + (over.h() - dialog.h()) / 2);
    dialog.show();
    while (dialog.shown()) Fl::wait();
    if (!dialog.chosen()) return false;
    *before = dialog.chosen()->before;
    return true;
}
