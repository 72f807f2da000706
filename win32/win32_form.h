// The character form as Win32 controls: 22 children of the main window, placed from the shared
// control table, and the labels painted beside them.
#pragma once

#include <windows.h>

#include "fields/form_fields.h"

// Filled by buildForm, kept for the life of the window: each field is its control's window, which
// the walks reach only through SendMessageA.
extern CharacterForm characterForm;
extern WNDPROC previousEditProc;  // the edit class's own procedure, shared by every edit field

// Creates every control of the form, in the order of the control table.
void buildForm(HWND parent);
// Paints the labels and headings of the form between BeginPaint and EndPaint.
void paintForm(HWND window);

// An edit field 20 pixels high whose procedure becomes editFieldProc. `numeric` fields take
// only digits and carry the stepping arrows; the other is the name field.
HWND createEditField(HWND parent, int x, int y, int width, bool numeric);
// A drop-down list 120 pixels high holding `count` strings of `list`, in order, none selected.
HWND createChoiceField(HWND parent, int x, int y, int width, int count, const char* list);

// `wide` in the ANSI code page, into `ansi` of `size` bytes (nullptr and 0: only measured).
// Returns the bytes it takes with the NUL, or 0 when the code page cannot spell it.
int ansiFromWide(const wchar_t* wide, char* ansi, int size);

// Steps a number field on WM_VSCROLL and holds pastes (and the name field's typed control
// characters) to what typing takes; hands every other message to the edit class.
LRESULT CALLBACK editFieldProc(HWND field, UINT message, WPARAM wParam, LPARAM lParam);

// After a change to `control`'s text (EN_CHANGE), by whatever made it: when `control` is a text
// field of the form and the change brings what typing could not, the field gets back the text it
// had, and the user hears the beep of a refused key.
void holdFieldToItsRules(HWND control);
