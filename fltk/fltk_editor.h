// The Linux editor window: the File menu on top and the character form below it. FLTK measures
// a window without its frame, so the 560 x 380 of the shared size is the area inside the frame;
// the menu bar takes its top and the form starts below it, each control keeping its table
// coordinates relative to the form's origin.
#pragma once

#include <FL/Fl_Double_Window.H>

#include <string>

#include "editor/editor_commands.h"
#include "editor/unsaved_edits.h"
#include "fltk/fltk_form.h"
#include "form/editor_window.h"
#include "history/save_history.h"
#include "record/character_record.h"

class Fl_Menu_Bar;
class Fl_Native_File_Chooser;

constexpr int menuBarHeight = 25;
constexpr const char* openDialogTitle = "Open";
// The File menu's shortcuts, by command.
int menuCommandShortcut(int id);

// Shows one of the editor's messages as a modal box titled with its caption.
void showEditorMessage(const EditorMessage& message);

// `text` as a person is shown it, in a box or on the terminal: control characters and bytes
// that are not UTF-8 escaped (text/shown_text.h).
std::string shownText(const char* text);

// Prints "orvandel: " and `text`, as shownText() gives it, on standard error.
void reportOnTerminal(const char* text);

// Asks, in a box centred over `over`, whether to save the edits to the loaded file before they
// are thrown away. Save answers Return, Cancel answers Escape and the box's closing button.
UnsavedEditsAnswer askAboutUnsavedEdits(const EditSession& session, const Fl_Window& over);

class EditorWindow : public Fl_Double_Window {
  public:
    EditorWindow();
    ~EditorWindow() override;

    // Loads `path` as if it had been chosen in the open dialog; a failure shows its box.
    void openChosenFile(const char* path);

    // Shows the open dialog and loads the file chosen; with unsaved edits, only once the user has
    // chosen to save or discard them, and after Save only when the save succeeded.
    void onOpen();
    EditorOutcome onSave();
    // Lists the open save's history and puts the record before of the entry chosen into the
    // form, as unsaved edits; with no save open, says that one is needed.
    void onHistory();
    // Ends the program; with unsaved edits, only once the user has chosen to save or discard
    // them, and after Save only when the save succeeded.
    void onExit();
    bool hasUnsavedEdits() const;
    // Whether the form may be replaced: no unsaved edits, or the user had them saved (and the
    // save succeeded) or discarded them.
    bool mayReplaceEdits();

    FormArea& formArea() { return *form_; }
    EditSession& session() { return session_; }
    // Converts names in `codePage` from now on.
    void useCodePage(const CodePage& codePage);
    Fl_Menu_Bar& menuBar() { return *menuBar_; }

  protected:
    int handle(int event) override;

  private:
    EditSession session_;  // the save this window edits
    SaveHistory history_;  // where its saves are noted; read by History... even when turned off
    Fl_Menu_Bar* menuBar_;
    FormArea* form_;
    Fl_Native_File_Chooser* openDialog_ = nullptr;  // made on first use, kept with its settings
    char openFilter_[64] = "";                      // the dialog's filter, which it may refer to
    char lastChosen_[savePathSize] = "";            // where the open dialog starts
    UneditedCharacter unedited_{};                  // the form as last loaded or saved
};
