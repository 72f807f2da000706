#include "form/editor_window.h"

const MenuItem fileMenuItems[fileMenuItemCount] = {
    {"&File", 0, MenuItemKind::Popup},
    {"&Open", IDM_OPEN, MenuItemKind::Command},
    {nullptr, 0, MenuItemKind::Separator},
    {"&Save", IDM_SAVE, MenuItemKind::Command},
    {"&History...", IDM_HISTORY, MenuItemKind::Command},
    {nullptr, 0, MenuItemKind::Separator},
    {"&Exit", IDM_EXIT, MenuItemKind::Command},
};
