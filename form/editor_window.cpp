#include "form/editor_window.h"

#include "text/bounded_text.h"

const MenuItem fileMenuItems[fileMenuItemCount] = {
    {"&File", 0, MenuItemKind::Popup},
    {"&Open...", IDM_OPEN, MenuItemKind::Command},
    {nullptr, 0, MenuItemKind::Separator},
    {"&Save", IDM_SAVE, MenuItemKind::Command},
    {"&History...", IDM_HISTORY, MenuItemKind::Command},
    {nullptr, 0, MenuItemKind::Separator},
    {"&Exit", IDM_EXIT, MenuItemKind::Command},
};

void composeWindowTitle(char* title, std::size_t size, const char* saveName, bool unsaved) {
    BoundedText text = startText(title, size);
    if (saveName != nullptr && saveName[0] != '\0') {
        if (!appendText(text, saveName)) return;
        appendText(text, unsaved ? "* - " : " - ");
    }
    appendText(text, windowTitle);
}
