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
    int dpi;        // what the controls are placed and the font made for
    HFONT font;     // of every control and label
    bool ownsFont;  // made for the DPI, rather than the system's own, which is never freed
};

// The DPI that `window` is shown at: its monitor's, where Windows tells each window its own
// (GetDpiForWindow, Windows 10 1607 on), else the screen's.
int windowDpi(HWND window);
// The screen's DPI, for a window not made yet.
int screenDpi();
// The outer size of a top-level window of `style` and `exStyle`, with a menu bar, whose client
// area is the form's at `dpi`: the client area that editorWindow's 560 x 380 leave at 96 DPI,
// scaled, and the frame, caption and menu bar of that DPI. At 96 DPI, 560 x 380.
SIZE editorWindowSize(DWORD style, DWORD exStyle, int dpi);

// Creates every control of the form, in the order of the control table, placed and given the
// font for `parent`'s DPI.
void buildForm(Win32Form& form, HWND parent);
// Places every control and makes the font again for `dpi`, as the window moved to a monitor of
// that DPI; the old font is freed once no control holds it.
void placeForm(Win32Form& form, HWND parent, int dpi);
// Frees what the form made for its DPI, once its controls are gone.
void releaseForm(Win32Form& form);
// Paints the labels and headings of the form between BeginPaint and EndPaint, in the form's font.
void paintForm(const Win32Form& form, HWND window);

// `wide` in the ANSI code page, into `ansi` of `size` bytes (nullptr and 0: only measured).
// Returns the bytes it takes with the NUL, or 0 when the code page cannot spell it.
int ansiFromWide(const wchar_t* wide, char* ansi, int size);

// After a change to `control`'s text (EN_CHANGE), by whatever made it: when `control` is a text
// field of `form` and the change brings what typing could not, the field gets back the text it
// had, and the user hears the beep of a refused key.
void holdFieldToItsRules(Win32Form& form, HWND control);
