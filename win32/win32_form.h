// The character form as Win32 controls: 22 children of the main window, placed from the shared
// control table, and the labels painted beside them.
#pragma once

#include <windows.h>

#include "fields/form_fields.h"

// What a text field took last, to put back a change that its rules refuse: text reaches a field
// by more ways than the keyboard and the clipboard (an input method, a drop, another program's
// EM_REPLACESEL or WM_SETTEXT, accessibility tools), and the control tells of a change only once
// it is made.
struct TakenText {
    char* text;  // on the process heap; nullptr while the field is as it started, empty
    int length;
};

// The form's controls and what holding its text fields to their rules remembers. All zero until
// buildForm fills it; it must outlive the controls, as each edit field reaches it through its own
// GWLP_USERDATA.
struct Win32Form {
    // Each field is its control's window, which the walks reach only through SendMessageA.
    CharacterForm character;
    WNDPROC previousEditProc;  // the edit class's own procedure, shared by every edit field
    TakenText takenTexts[FieldCount];
    // Set while the form puts a text into a field itself (the load walk, a put-back), which is
    // taken as it is.
    bool puttingFieldText;
};

// Creates every control of the form, in the order of the control table.
void buildForm(Win32Form& form, HWND parent);
// Paints the labels and headings of the form between BeginPaint and EndPaint.
void paintForm(HWND window);

// `wide` in the ANSI code page, into `ansi` of `size` bytes (nullptr and 0: only measured).
// Returns the bytes it takes with the NUL, or 0 when the code page cannot spell it.
int ansiFromWide(const wchar_t* wide, char* ansi, int size);

// After a change to `control`'s text (EN_CHANGE), by whatever made it: when `control` is a text
// field of `form` and the change brings what typing could not, the field gets back the text it
// had, and the user hears the beep of a refused key.
void holdFieldToItsRules(Win32Form& form, HWND control);
