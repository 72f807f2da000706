// The editor window's placement and its File menu.
#include "form/editor_window.h"

#include <gtest/gtest.h>

namespace {

TEST(CentreOrigin, HalvesEachSizeBeforeSubtracting) {
    EXPECT_EQ(centreOrigin(560, 800), 120);
    EXPECT_EQ(centreOrigin(380, 600), 110);
    EXPECT_EQ(centreOrigin(560, 801), 120);
    EXPECT_EQ(centreOrigin(561, 800), 120);
    EXPECT_EQ(centreOrigin(560, 400), -80) << "not clamped";
}

TEST(FileMenu, HoldsOpenSaveHistoryAndExitWithTheirIdentifiers) {
    const int ids[fileMenuItemCount] = {0, 1000, 0, 1001, 1002, 0, 1010};
    const MenuItemKind kinds[fileMenuItemCount] = {MenuItemKind::Popup,     MenuItemKind::Command,
                                                   MenuItemKind::Separator, MenuItemKind::Command,
                                                   MenuItemKind::Command,   MenuItemKind::Separator,
                                                   MenuItemKind::Command};
    for (int i = 0; i < fileMenuItemCount; ++i) {
        EXPECT_EQ(fileMenuItems[i].id, ids[i]) << i;
        EXPECT_EQ(fileMenuItems[i].kind, kinds[i]) << i;
    }
    EXPECT_STREQ(fileMenuItems[4].text, "&History...");
    EXPECT_STREQ(fileMenuItems[6].text, "&Exit");
}

}  // namespace
