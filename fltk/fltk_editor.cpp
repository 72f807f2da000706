#include "fltk/fltk_editor.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/Fl_Preferences.H>
#include <FL/Fl_Return_Button.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fltk/file_drop.h"
#include "fltk/history_dialog.h"
#include "fltk/window_icon.h"
#include "history/history_entries.h"
#include "text/shown_text.h"

namespace {

void onMenuCommand(Fl_Widget* menuBar, void* data) {
    auto* window = static_cast<EditorWindow*>(menuBar->window());
    const int id = static_cast<int>(reinterpret_cast<std::intptr_t>(data));
    switch (id) {
        case IDM_OPEN:
            window->onOpen();
            break;
        case IDM_SAVE:
            window->onSave();
            break;
        case IDM_HISTORY:
            window->onHistory();
            break;
        case IDM_EXIT:
            window->onExit();
            break;
        default:
            window->onRecent(id - IDM_RECENT_FIRST);
            break;
    }
}

// The closing button of the frame ends the program; Escape, which FLTK treats as closing too,
// does nothing, so that no keystroke throws unsaved edits away.
void onWindowClose(Fl_Widget* window, void*) {
    if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
    static_cast<EditorWindow*>(window)->onExit();
}

void* commandData(int id) {
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(id));
}

// The File menu from the shared items: the popup's name leads each command's path, and a
// separator becomes a divider under the command before it. The saves opened last come before
// Exit, as many places as the list holds, hidden while empty; their indexes go into `recent`.
void buildFileMenu(Fl_Menu_Bar* menuBar, int (&recent)[recentSaveCount]) {
    const char* popup = fileMenuItems[0].text;
    int previous = -1;
    for (const MenuItem& item : fileMenuItems) {
        switch (item.kind) {
            case MenuItemKind::Popup:
                popup = item.text;
                break;
            case MenuItemKind::Command: {
                char path[64];
                if (item.id == IDM_EXIT)
                    for (int i = 0; i < recentSaveCount; ++i) {
                        std::snprintf(path, sizeof path, "%s/recent %d", popup, i + 1);
                        recent[i] =
                            menuBar->add(path, 0, onMenuCommand, commandData(IDM_RECENT_FIRST + i),
                                         FL_MENU_INVISIBLE);
                    }
                std::snprintf(path, sizeof path, "%s/%s", popup, item.text);
                previous = menuBar->add(path, menuCommandShortcut(item.id), onMenuCommand,
                                        commandData(item.id));
                break;
            }
            case MenuItemKind::Separator:
                if (previous >= 0)
                    menuBar->mode(previous, menuBar->mode(previous) | FL_MENU_DIVIDER);
                break;
        }
    }
}

// The unsaved-edits question's box, which holds the answer given; Cancel until one is.
class QuestionBox : public Fl_Window {
  public:
    QuestionBox(int width, int height, const char* title) : Fl_Window(width, height, title) {}
    UnsavedEditsAnswer answer = UnsavedEditsAnswer::Cancel;
};

void onAnswer(Fl_Widget* button, void* answer) {
    auto* box = static_cast<QuestionBox*>(button->window());
    box->answer = static_cast<UnsavedEditsAnswer>(reinterpret_cast<std::intptr_t>(answer));
    box->hide();
}

// Escape and the closing button of the box's frame.
void onQuestionClosed(Fl_Widget* box, void*) {
    static_cast<QuestionBox*>(box)->answer = UnsavedEditsAnswer::Cancel;
    box->hide();
}

void* answerData(UnsavedEditsAnswer answer) {
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(answer));
}

// The list as the user's preferences hold it now: another window may have opened a save since.
RecentSaves storedRecentSaves() {
    RecentSaves recent{};
    Fl_Preferences preferences(Fl_Preferences::USER, preferencesVendor, preferencesApplication);
    if (!preferences.groupExists(recentSavesGroup)) return recent;
    Fl_Preferences group(preferences, recentSavesGroup);
    // Noted oldest first, so that the newest ends up first.
    for (int i = recentSaveCount; i >= 1; --i) {
        char path[recentSavePathSize];
        group.get(std::to_string(i).c_str(), path, "", sizeof path);
        if (path[0] != '\0') noteRecentSave(recent, path);
    }
    return recent;
}

// A menu item's label showing `text` as it is: FLTK takes '&' for a mnemonic and '@' for a
// symbol, unless doubled.
std::string menuLabel(const std::string& text) {
    std::string label;
    for (char c : text) {
        if (c == '&' || c == '@') label += c;
        label += c;
    }
    return label;
}

// The title follows the form whenever the program has handled what happened: typing, pastes,
// drops, arrows, lists and History... all change the fields before FLTK waits again.
void followTheForm(void* window) {
    static_cast<EditorWindow*>(window)->showTitle();
}

}  // namespace

int menuCommandShortcut(int id) {
    // Ctrl+Q quits, as Linux programs do; Windows closes with Alt+F4 instead.
    if (id == IDM_EXIT) return FL_CTRL + 'q';
    for (const MenuItem& item : fileMenuItems)
        if (item.id == id && item.controlKey != 0) return FL_CTRL + (item.controlKey - 'A' + 'a');
    return 0;
}

std::string shownText(const char* text) {
    const std::size_t length = std::strlen(text);
    std::string escaped(escapeControlCharacters(text, length, nullptr, 0), '\0');
    escapeControlCharacters(text, length, escaped.data(), escaped.size() + 1);
    return escaped;
}

void reportOnTerminal(const char* text) {
    std::fprintf(stderr, "orvandel: %s\n", shownText(text).c_str());
}

// The box shows the text as the terminal does, so that a file's name with a line break, ESC or
// bytes that are not UTF-8 reads the same in both.
void showEditorMessage(const EditorMessage& message) {
    fl_message_title(message.caption ? message.caption : defaultMessageCaption);
    const std::string shown = shownText(message.text);
    if (message.icon == MessageIcon::Information) {
        fl_message("%s", shown.c_str());
        return;
    }
    // A failure is noted on the terminal as well, where a user who started the program can
    // keep it.
    if (message.icon == MessageIcon::Error) std::fprintf(stderr, "orvandel: %s\n", shown.c_str());
    fl_alert("%s", shown.c_str());
}

// Laid out as FLTK's own message boxes: the icon at the left, the text beside it, the buttons
// in a row under them, the first of them Save, which Return chooses.
UnsavedEditsAnswer askAboutUnsavedEdits(const EditSession& session, const Fl_Window& over) {
    char question[savePathSize + 32];
    unsavedEditsQuestion(session, question, sizeof question);
    const std::string shown = shownText(question);

    constexpr int margin = 10, iconSize = 50, buttonWidth = 90, buttonHeight = 25;
    fl_font(FL_HELVETICA, FL_NORMAL_SIZE);
    int textWidth = 0, textHeight = 0;
    fl_measure(shown.c_str(), textWidth, textHeight, 0);
    int textX = 2 * margin + iconSize;
    int width = std::max(textX + textWidth + margin, 3 * buttonWidth + 4 * margin);
    width = std::min(width, Fl::w() - 2 * margin);
    int textRow = std::max(iconSize, textHeight);
    int height = margin + textRow + margin + buttonHeight + margin;

    QuestionBox box(width, height, unsavedEditsCaption);
    auto* icon = new Fl_Box(margin, margin, iconSize, iconSize, "?");
    icon->box(FL_THIN_UP_BOX);
    icon->labelfont(FL_TIMES_BOLD);
    icon->labelsize(34);
    icon->color(FL_WHITE);
    icon->labelcolor(FL_BLUE);
    auto* text = new Fl_Box(textX, margin, width - textX - margin, textRow);
    text->copy_label(shown.c_str());
    text->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
    int buttonY = height - margin - buttonHeight;
    int buttonX = width - 3 * buttonWidth - 3 * margin;
    const struct {
        const char* label;
        UnsavedEditsAnswer answer;
    } answers[] = {{saveAnswerLabel, UnsavedEditsAnswer::Save},
                   {discardAnswerLabel, UnsavedEditsAnswer::Discard},
                   {cancelAnswerLabel, UnsavedEditsAnswer::Cancel}};
    for (const auto& each : answers) {
        Fl_Button* button =
            each.answer == UnsavedEditsAnswer::Save
                ? new Fl_Return_Button(buttonX, buttonY, buttonWidth, buttonHeight, each.label)
                : new Fl_Button(buttonX, buttonY, buttonWidth, buttonHeight, each.label);
        button->callback(onAnswer, answerData(each.answer));
        buttonX += buttonWidth + margin;
    }
    box.end();
    box.callback(onQuestionClosed);
    box.set_modal();
    box.position(over.x() + (over.w() - width) / 2, over.y() + (over.h() - height) / 2);
    box.show();
    while (box.shown()) Fl::wait();
    return box.answer;
}

EditorWindow::EditorWindow() : Fl_Double_Window(windowWidth, windowHeight, windowTitle) {
    int screenX, screenY, screenWidth, screenHeight;
    Fl::screen_xywh(screenX, screenY, screenWidth, screenHeight, 0);
    position(screenX + centreOrigin(windowWidth, screenWidth),
             screenY + centreOrigin(windowHeight, screenHeight));
    xclass("Orvandel");
    useWindowIcon();
    menuBar_ = new Fl_Menu_Bar(0, 0, windowWidth, menuBarHeight);
    buildFileMenu(menuBar_, recentItems_);
    form_ = new FormArea(0, menuBarHeight, windowWidth, windowHeight - menuBarHeight);
    // Unplaced keeps the history, so that every save is refused with the reason.
    HistoryPlace place = findUserHistory(history_, HistoryProgram::Window);
    startSession(session_, platformFileAccess, &form_->codePage(),
                 place == HistoryPlace::Off ? nullptr : &history_);
    end();
    resizable(nullptr);
    size_range(windowWidth, windowHeight, windowWidth, windowHeight);
    callback(onWindowClose);
    fl_close = "OK";  // the one button of every message box
    recent_ = storedRecentSaves();
    showRecentSaves();
    Fl::add_check(followTheForm, this);
}

// The window keeps the keyboard focus itself when it is activated, at start and after every
// dialog: no field has it until the user clicks into one.
// It takes every drop itself, so that a file dropped on a field opens rather than pasting its
// address there: FLTK hands the dropped text over as a paste to the widget that took the drop.
int EditorWindow::handle(int event) {
    switch (event) {
        case FL_FOCUS:
            Fl::focus(this);
            return 1;
        case FL_DND_ENTER:
        case FL_DND_DRAG:
            Fl::belowmouse(this);
            return 1;
        case FL_DND_LEAVE:
            return 1;
        case FL_DND_RELEASE:
            dropX_ = Fl::event_x();
            dropY_ = Fl::event_y();
            return 1;
        case FL_PASTE:
            takeDrop(Fl::event_text(), Fl::event_length());
            return 1;
    }
    return Fl_Double_Window::handle(event);
}

void EditorWindow::takeDrop(const char* text, int length) {
    char host[256] = "";
    gethostname(host, sizeof host - 1);
    DroppedItem item = readDrop(text, static_cast<std::size_t>(length), host);
    if (item.kind == DropKind::Text) {
        // As the field itself takes a drop: the caret to the point, then the text as a paste.
        for (int id = 0; id < FieldCount; ++id) {
            Fl_Input* input = form_->field(static_cast<FieldId>(id)).input;
            if (!input || dropX_ < input->x() || dropX_ >= input->x() + input->w() ||
                dropY_ < input->y() || dropY_ >= input->y() + input->h())
                continue;
            const int pointerX = Fl::e_x, pointerY = Fl::e_y;
            Fl::e_x = dropX_;
            Fl::e_y = dropY_;
            for (int each : {FL_DND_ENTER, FL_DND_DRAG, FL_DND_RELEASE}) input->handle(each);
            Fl::e_x = pointerX;
            Fl::e_y = pointerY;
            input->handle(FL_PASTE);
            return;
        }
        return;
    }
    // Opened, or refused, once the drop has ended: the program that dragged waits until then.
    dropped_ = item;
    Fl::add_timeout(0.0, takeDroppedItem, this);
}

void EditorWindow::takeDroppedItem(void* data) {
    auto* window = static_cast<EditorWindow*>(data);
    const DroppedItem item = window->dropped_;
    if (item.kind == DropKind::File) {
        if (window->mayReplaceEdits()) window->openChosenFile(item.path.c_str());
        return;
    }
    const std::string text = "Cannot open " + item.uri + ": " + notAFileReason + ".";
    showEditorMessage(EditorMessage{text.c_str(), openFailedCaption, MessageIcon::Error});
}

void EditorWindow::showTitle() {
    const char* slash = std::strrchr(session_.path, '/');
    char title[sizeof title_];
    composeWindowTitle(title, sizeof title, slash ? slash + 1 : session_.path, hasUnsavedEdits(),
                       session_.readOnly ? readOnlyTitleNote : nullptr);
    if (std::strcmp(title, title_) == 0) return;
    std::strcpy(title_, title);
    copy_label(shownText(title).c_str());
}

// The saves opened last, numbered as their mnemonics; a divider under the last.
void EditorWindow::showRecentSaves() {
    const int listed = recentSavesListed(recent_);
    for (int i = 0; i < recentSaveCount; ++i) {
        const int index = recentItems_[i];
        int mode = FL_MENU_INVISIBLE;
        if (i < listed) {
            menuBar_->replace(
                index, ("&" + std::to_string(i + 1) + " " + menuLabel(shownText(recent_.paths[i])))
                           .c_str());
            mode = i == listed - 1 ? FL_MENU_DIVIDER : 0;
        }
        menuBar_->mode(index, mode);
    }
}

void EditorWindow::storeRecentSaves() const {
    Fl_Preferences preferences(Fl_Preferences::USER, preferencesVendor, preferencesApplication);
    Fl_Preferences group(preferences, recentSavesGroup);
    group.deleteAllEntries();
    for (int i = 0; i < recentSavesListed(recent_); ++i)
        group.set(std::to_string(i + 1).c_str(), recent_.paths[i]);
    preferences.flush();
}

void EditorWindow::onRecent(int index) {
    if (index < 0 || index >= recentSavesListed(recent_)) return;
    const std::string path = recent_.paths[index];
    if (!mayReplaceEdits()) return;
    EditorReport report = openFile(path.c_str());
    if (report.outcome != EditorOutcome::OpenFailed) return;
    if (report.error == RecordFileError::NotFound) {
        recent_ = storedRecentSaves();
        forgetRecentSave(recent_, path.c_str());
        storeRecentSaves();
        showRecentSaves();
    }
    showEditorMessage(describeOutcome(session_, report));
}

void EditorWindow::useCodePage(const CodePage& codePage) {
    session_.codePage = &codePage;
    form_->useCodePage(codePage);
}

EditorWindow::~EditorWindow() {
    Fl::remove_check(followTheForm, this);
    Fl::remove_timeout(takeDroppedItem, this);
    delete openDialog_;
}

void EditorWindow::openChosenFile(const char* path) {
    EditorReport report = openFile(path);
    if (report.outcome == EditorOutcome::OpenFailed)
        showEditorMessage(describeOutcome(session_, report));
}

EditorReport EditorWindow::openFile(const char* path) {
    // A full path, as the dialog gives, where the file can be found; otherwise the path as
    // given, which the load then refuses with its reason.
    char fullPath[PATH_MAX];
    const char* chosen = realpath(path, fullPath) ? fullPath : path;
    // The dialog starts at this file next time, whether or not it loads.
    if (std::strlen(chosen) < sizeof lastChosen_) std::strcpy(lastChosen_, chosen);

    EditorReport report = openSavedGameToEdit(session_, chosen, form_->form());
    if (report.outcome == EditorOutcome::OpenFailed) return report;
    noteFormUnedited(session_, form_->form(), unedited_);
    recent_ = storedRecentSaves();
    noteRecentSave(recent_, session_.path);
    storeRecentSaves();
    showRecentSaves();
    showTitle();
    return report;
}

// The desktop's own dialog (GTK's) where GTK is present, FLTK's where not, or where FLTK's
// option FNFCUsesGTK is off.
// Asked before the dialog, so that a cancelled question shows no dialog.
void EditorWindow::onOpen() {
    if (!mayReplaceEdits()) return;
    if (!openDialog_) {
        std::snprintf(openFilter_, sizeof openFilter_, "%s\t%s", saveFileFilterName,
                      saveFileFilterPattern);
        openDialog_ = new Fl_Native_File_Chooser(Fl_Native_File_Chooser::BROWSE_FILE);
        openDialog_->title(openDialogTitle);
        openDialog_->filter(openFilter_);
        openDialog_->options(Fl_Native_File_Chooser::NO_OPTIONS);  // no preview: nothing to see
    }
    if (lastChosen_[0] != '\0') {
        // The dialog starts in the last file's folder, with that file chosen.
        char folder[sizeof lastChosen_];
        std::strcpy(folder, lastChosen_);
        char* slash = std::strrchr(folder, '/');
        if (slash) *(slash == folder ? slash + 1 : slash) = '\0';
        openDialog_->directory(folder);
        openDialog_->preset_file(lastChosen_);
    }
    int shown = openDialog_->show();
    if (shown < 0) reportOnTerminal(openDialog_->errmsg());
    if (shown != 0) return;  // cancelled, or no dialog could be shown
    const char* chosen = openDialog_->filename();
    if (!chosen || chosen[0] == '\0') return;
    openChosenFile(chosen);
}

EditorOutcome EditorWindow::onSave() {
    EditorReport report = saveSavedGame(session_, form_->form());
    if (report.outcome == EditorOutcome::Saved)
        noteFormUnedited(session_, form_->form(), unedited_);
    showEditorMessage(describeOutcome(session_, report));
    return report.outcome;
}

void EditorWindow::onHistory() {
    if (!hasFile(session_)) {
        showEditorMessage(
            EditorMessage{historyNoFileText, historyDialogTitle, MessageIcon::Exclamation});
        return;
    }
    CharacterRecord before;
    if (chooseFromHistory(session_, history_, *this, &before))
        takeIntoForm(session_, before, form_->form());
}

bool EditorWindow::hasUnsavedEdits() const {
    return formHasUnsavedEdits(session_, form_->form(), unedited_);
}

bool EditorWindow::mayReplaceEdits() {
    if (!hasUnsavedEdits()) return true;
    switch (askAboutUnsavedEdits(session_, *this)) {
        case UnsavedEditsAnswer::Cancel:
            return false;
        case UnsavedEditsAnswer::Save:
            return onSave() == EditorOutcome::Saved;
        case UnsavedEditsAnswer::Discard:
            break;
    }
    return true;
}

void EditorWindow::onExit() {
    if (mayReplaceEdits()) hide();
}
