// The Linux editor window: the File menu on top and the character form below it. FLTK measures
// a window without its frame, so the 560 x 380 of the shared size is the area inside the frame;
// the menu bar takes its top and the form starts below it, each control keeping its table
// coordinates relative to the form's origin.
#pragma once

#include <FL/Fl_Double_Window.H>

#include <string>

#include "editor/editor_commands.h"
#include "editor/unsaved_edits.h"
#include "fltk/file_drop.h"
#include "fltk/fltk_form.h"
#include "form/editor_window.h"
#include "form/recent_saves.h"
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

// Where the window keeps the saves opened last: FLTK's preferences of the user
// (~/.fltk/orvandel/orvandel.prefs), group "recent", entries "1" (the newest) to "4".
constexpr const char* preferencesVendor = "orvandel";
constexpr const char* preferencesApplication = "orvandel";
constexpr const char* recentSavesGroup = "recent";

// What a drop of something other than a file says, naming what was dropped.
constexpr const char* notAFileReason = "only a file on this computer can be opened";

class EditorWindow : public Fl_Double_Window {
  public:
    EditorWindow();
    ~EditorWindow() override;

    // Loads `path` as if it had been chosen in the open dialog; a failure shows its box. A save
    // that loads goes first in the list of saves opened last.
    void openChosenFile(const char* path);
    // Opens the save listed at `index` of the saves opened last, as File > Open would, asking
    // about unsaved edits first; one that no longer exists leaves the list.
    void onRecent(int index);
    const RecentSaves& recentSaves() const { return recent_; }

    // What a drop on the window brings, as FLTK hands it over in its paste: a file opens as
    // File > Open opens one (once the drop has ended), anything else named by a URI is refused
    // with a message, and a text goes into the text field it was dropped on.
    void takeDrop(const char* text, int length);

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
    // Names the open save in the title, with a '*' while the form holds unsaved edits.
    void showTitle();

  protected:
    int handle(int event) override;

  private:
    // Loads `path`, as the open dialog's choice; the report says how it went.
    EditorReport openFile(const char* path);
    void showRecentSaves();
    void storeRecentSaves() const;
    static void takeDroppedItem(void* window);

    EditSession session_;  // the save this window edits
    SaveHistory history_;  // where its saves are noted; read by History... even when turned off
    Fl_Menu_Bar* menuBar_;
    FormArea* form_;
    Fl_Native_File_Chooser* openDialog_ = nullptr;  // made on first use, kept with its settings
    char openFilter_[64] = "";                      // the dialog's filter, which it may refer to
    char lastChosen_[savePathSize] = "";            // where the open dialog starts
    UneditedCharacter unedited_{};                  // the form as last loaded or saved
    RecentSaves recent_{};                          // as the File menu lists them
    int recentItems_[recentSaveCount] = {};         // their places in the menu
    DroppedItem dropped_{};                         // taken once the drop has ended
    int dropX_ = 0, dropY_ = 0;                     // where the last drop was let go
    char title_[savePathSize + 64] = "";
};
