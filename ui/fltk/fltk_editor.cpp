#include "ui/fltk/fltk_editor.h"

#include <FL/Fl.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/fl_ask.H>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ui/shown_text.h"

namespace {

void onMenuCommand(Fl_Widget* menuBar, void* data) {
    auto* window = static_cast<EditorWindow*>(menuBar->window());
    switch (static_cast<int>(reinterpret_cast<std::intptr_t>(data))) {
        case IDM_OPEN:
            window->onOpen();
            break;
        case IDM_SAVE:
            window->onSave();
            break;
        case IDM_EXIT:
            window->onExit();
            break;
    }
}

// The closing button of the frame ends the program; Escape, which FLTK treats as closing too,
// does nothing, so that no keystroke throws unsaved edits away.
void onWindowClose(Fl_Widget* window, void*) {
    if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
    static_cast<EditorWindow*>(window)->onExit();
}

// The File menu from the shared items: the popup's name leads each command's path, and a
// separator becomes a divider under the command before it.
void buildFileMenu(Fl_Menu_Bar* menuBar) {
    const char* popup = fileMenuItems[0].text;
    int previous = -1;
    for (const MenuItem& item : fileMenuItems) {
        switch (item.kind) {
            case MenuItemKind::Popup:
                popup = item.text;
                break;
            case MenuItemKind::Command: {
                char path[64];
                std::snprintf(path, sizeof path, "%s/%s", popup, item.text);
                previous =
                    menuBar->add(path, 0, onMenuCommand,
                                 reinterpret_cast<void*>(static_cast<std::intptr_t>(item.id)));
                break;
            }
            case MenuItemKind::Separator:
                if (previous >= 0)
                    menuBar->mode(previous, menuBar->mode(previous) | FL_MENU_DIVIDER);
                break;
        }
    }
}

}  // namespace

void reportOnTerminal(const char* text) {
    static char escaped[6 * (savePathSize + 512)];  // the longest message, every byte escaped
    escapeControlCharacters(text, std::strlen(text), escaped, sizeof escaped);
    std::fprintf(stderr, "orvandel: %s\n", escaped);
}

void showEditorMessage(const EditorMessage& message) {
    fl_message_title(message.caption ? message.caption : defaultMessageCaption);
    if (message.icon == MessageIcon::Information) {
        fl_message("%s", message.text);
        return;
    }
    // A failure is noted on the terminal as well, where a user who started the program can
    // keep it.
    if (message.icon == MessageIcon::Error) reportOnTerminal(message.text);
    fl_alert("%s", message.text);
}

EditorWindow::EditorWindow() : Fl_Double_Window(windowWidth, windowHeight, windowTitle) {
    int screenX, screenY, screenWidth, screenHeight;
    Fl::screen_xywh(screenX, screenY, screenWidth, screenHeight, 0);
    position(screenX + centreOrigin(windowWidth, screenWidth),
             screenY + centreOrigin(windowHeight, screenHeight));
    xclass("Orvandel");
    menuBar_ = new Fl_Menu_Bar(0, 0, windowWidth, menuBarHeight);
    buildFileMenu(menuBar_);
    form_ = new FormArea(0, menuBarHeight, windowWidth, windowHeight - menuBarHeight);
    end();
    resizable(nullptr);
    size_range(windowWidth, windowHeight, windowWidth, windowHeight);
    callback(onWindowClose);
    fl_close = "OK";  // the one button of every message box
}

// The window keeps the keyboard focus itself when it is activated, at start and after every
// dialog: no field has it until the user clicks into one.
int EditorWindow::handle(int event) {
    if (event != FL_FOCUS) return Fl_Double_Window::handle(event);
    Fl::focus(this);
    return 1;
}

EditorWindow::~EditorWindow() {
    delete openDialog_;
}

void EditorWindow::openChosenFile(const char* path) {
    // A full path, as the dialog gives, where the file can be found; otherwise the path as
    // given, which the load then refuses with its reason.
    char fullPath[PATH_MAX];
    const char* chosen = realpath(path, fullPath) ? fullPath : path;
    // The dialog starts at this file next time, whether or not it loads.
    if (std::strlen(chosen) < sizeof lastChosen_) std::strcpy(lastChosen_, chosen);

    EditorMessage message{};
    if (openSavedGame(chosen, form_->form(), &message) == OpenOutcome::Failed)
        showEditorMessage(message);
}

// The desktop's own dialog (GTK's) where GTK is present, FLTK's where not, or where FLTK's
// option FNFCUsesGTK is off.
void EditorWindow::onOpen() {
    if (!openDialog_) {
        static char filter[64];  // kept: the dialog may refer to it later
        std::snprintf(filter, sizeof filter, "%s\t%s", saveFileFilterName, saveFileFilterPattern);
        openDialog_ = new Fl_Native_File_Chooser(Fl_Native_File_Chooser::BROWSE_FILE);
        openDialog_->title(openDialogTitle);
        openDialog_->filter(filter);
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
    if (shown < 0) std::fprintf(stderr, "orvandel: %s\n", openDialog_->errmsg());
    if (shown != 0) return;  // cancelled, or no dialog could be shown
    const char* chosen = openDialog_->filename();
    if (!chosen || chosen[0] == '\0') return;
    openChosenFile(chosen);
}

void EditorWindow::onSave() {
    EditorMessage message{};
    saveSavedGame(form_->form(), &message);
    showEditorMessage(message);
}

void EditorWindow::onExit() {
    hide();
}
