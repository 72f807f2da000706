/*
 * Defines the File menu's table and writes the window title into a fixed buffer.
 */
#include "form/editor_window.h"

#include "text/bounded_text.h"

// The popup must come first, as the only top-level item; separators have no text, id or key.
const MenuItem fileMenuItems[fileMenuItemCount] = {
    {"&File", 0, MenuItemKind::Popup, 0},
    {"&Open...", IDM_OPEN, MenuItemKind::Command, 'O'},
    {nullptr, 0, MenuItemKind::Separator, 0},
    {"&Save", IDM_SAVE, MenuItemKind::Command, 'S'},
    {"&History...", IDM_HISTORY, MenuItemKind::Command, 0},
    {nullptr, 0, MenuItemKind::Separator, 0},
    {"&Exit", IDM_EXIT, MenuItemKind::Command, 0},
};

void composeWindowTitle(char* title, std::size_t size, const char* saveName, bool unsaved,
                        const char* note) {
    BoundedText text = startText(title, size);
    if (saveName != nullptr && saveName[0] != '\0') {
        // If even the save's name does not fit, the title ends there, without the program's title.
        if (!appendText(text, saveName)) return;
        if (unsaved) appendText(text, "*");
        // A note is shown only with a save name, and only when one is given.
        if (note != nullptr) {
            appendText(text, " (");
            appendText(text, note);
            appendText(text, ")");
        }
        appendText(text, " - ");
    }
    appendText(text, windowTitle);
}
