// The Linux editor window: the File menu on top and the character form below it. FLTK measures
// a window without its frame, so the 560 x 380 of the shared size is the area inside the frame;
// the menu bar takes its top and the form starts below it, each control keeping its table
// coordinates relative to the form's origin.
#pragma once

#include <FL/Fl_Double_Window.H>

#include "record/character_record.h"
#include "ui/editor_commands.h"
#include "ui/fltk/fltk_form.h"

class Fl_Menu_Bar;
class Fl_Native_File_Chooser;

constexpr int menuBarHeight = 25;
// The title of a message box that names none: what Windows shows in that case.
constexpr const char* defaultMessageCaption = "Error";
constexpr const char* openDialogTitle = "Open";

// Shows one of the editor's messages as a modal box titled with its caption.
void showEditorMessage(const EditorMessage& message);

// Prints "orvandel: " and `text`, its control characters escaped, on standard error.
void reportOnTerminal(const char* text);

class EditorWindow : public Fl_Double_Window {
  public:
    EditorWindow();
    ~EditorWindow() override;

    // Loads `path` as if it had been chosen in the open dialog; a failure shows its box.
    void openChosenFile(const char* path);

    void onOpen();
    void onSave();
    void onExit();

    FormArea& formArea() { return *form_; }
    Fl_Menu_Bar& menuBar() { return *menuBar_; }

  protected:
    int handle(int event) override;

  private:
    Fl_Menu_Bar* menuBar_;
    FormArea* form_;
    Fl_Native_File_Chooser* openDialog_ = nullptr;  // made on first use, kept with its settings
    char lastChosen_[savePathSize] = "";            // where the open dialog starts
};
