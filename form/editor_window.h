// The editor window that every window-drawing front-end shows: its class, title and size, its
// File menu, and the open dialog's filter.
#pragma once

#include <cstddef>

#include "form/menu_ids.h"

constexpr const char* windowClassName = "SimpleWinClass";
constexpr const char* windowTitle = "Orvandel - Saved Game Editor";
// The title while a save is open: its file name, a '*' while the form holds unsaved edits, what
// `note` says of the file in brackets, then the program's title ("demo.sav* (read-only) -
// Orvandel - Saved Game Editor"); with no save, the program's title alone. `saveName` is the name
// without its folder. Cut to fit `size`, never inside a UTF-8 character.
void composeWindowTitle(char* title, std::size_t size, const char* saveName, bool unsaved,
                        const char* note = nullptr);
// The title's note for a save opened only to be viewed.
constexpr const char* readOnlyTitleNote = "read-only";

constexpr int windowWidth = 560;  // outer size; the window cannot be resized
constexpr int windowHeight = 380;

// The origin that centres `size` on `screenSize`: each halved first, rounding down. Not clamped:
// a screen smaller than the window gives a negative origin.
constexpr int centreOrigin(unsigned size, unsigned screenSize) {
    return static_cast<int>(screenSize / 2) - static_cast<int>(size / 2);
}

enum class MenuItemKind { Popup, Command, Separator };

struct MenuItem {
    const char* text;  // '&' marks the mnemonic
    int id;
    MenuItemKind kind;
    char controlKey;  // the letter that opens it with Ctrl on every platform, or 0
};

// The File popup and its items, in order; the only top-level item is the first.
constexpr int fileMenuItemCount = 7;
extern const MenuItem fileMenuItems[fileMenuItemCount];

// The open dialog's single filter.
constexpr const char* saveFileFilterName = "Saved Games";
constexpr const char* saveFileFilterPattern = "*.sav";
