// The editor window's placement and its File menu.
#include "form/editor_window.h"

#include <gtest/gtest.h>

#include <string>

#include "form/recent_saves.h"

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
    // Open shows a dialog, hence its dots; Save writes at once.
    EXPECT_STREQ(fileMenuItems[1].text, "&Open...");
    EXPECT_STREQ(fileMenuItems[3].text, "&Save");
    EXPECT_STREQ(fileMenuItems[4].text, "&History...");
    EXPECT_STREQ(fileMenuItems[6].text, "&Exit");
}

TEST(WindowTitle, NamesTheSaveAndMarksUnsavedEdits) {
    struct Case {
        const char* saveName;
        bool unsaved;
        const char* note;
        const char* title;
    };
    const Case cases[] = {
        {nullptr, false, nullptr, "Orvandel - Saved Game Editor"},
        {"", true, readOnlyTitleNote, "Orvandel - Saved Game Editor"},
        {"demo.sav", false, nullptr, "demo.sav - Orvandel - Saved Game Editor"},
        {"demo.sav", true, nullptr, "demo.sav* - Orvandel - Saved Game Editor"},
        {"demo.sav", false, readOnlyTitleNote,
         "demo.sav (read-only) - Orvandel - Saved Game Editor"},
        {"demo.sav", true, readOnlyTitleNote,
         "demo.sav* (read-only) - Orvandel - Saved Game Editor"},
    };
    for (const Case& c : cases) {
        char title[128];
        composeWindowTitle(title, sizeof title, c.saveName, c.unsaved, c.note);
        EXPECT_STREQ(title, c.title) << (c.saveName ? c.saveName : "(none)") << c.unsaved;
    }
}

TEST(WindowTitle, IsCutToItsBufferNeverInsideACharacter) {
    char title[12];
    composeWindowTitle(title, sizeof title, "h\xc3\xa9ros-\xc3\xa9t\xc3\xa9.sav", true);
    EXPECT_STREQ(title, "h\xc3\xa9ros-\xc3\xa9t") << "the last \xc3\xa9 would not fit whole";
}

std::string listed(const RecentSaves& recent) {
    std::string text;
    for (int i = 0; i < recentSavesListed(recent); ++i) text += std::string(recent.paths[i]) + ";";
    return text;
}

TEST(RecentSaves, KeepsTheNewestFourOnceEachNewestFirst) {
    RecentSaves recent{};
    EXPECT_EQ(recentSavesListed(recent), 0);
    for (const char* path : {"/a.sav", "/b.sav", "/c.sav", "/d.sav"}) noteRecentSave(recent, path);
    EXPECT_EQ(listed(recent), "/d.sav;/c.sav;/b.sav;/a.sav;");
    noteRecentSave(recent, "/b.sav");
    EXPECT_EQ(listed(recent), "/b.sav;/d.sav;/c.sav;/a.sav;") << "reopened: moved up, not twice";
    noteRecentSave(recent, "/e.sav");
    EXPECT_EQ(listed(recent), "/e.sav;/b.sav;/d.sav;/c.sav;") << "full: the oldest dropped";
    noteRecentSave(recent, "/e.sav");
    EXPECT_EQ(listed(recent), "/e.sav;/b.sav;/d.sav;/c.sav;");
}

TEST(RecentSaves, ForgetsOneAndLeavesNoGap) {
    RecentSaves recent{};
    for (const char* path : {"/a.sav", "/b.sav", "/c.sav"}) noteRecentSave(recent, path);
    forgetRecentSave(recent, "/b.sav");
    EXPECT_EQ(listed(recent), "/c.sav;/a.sav;");
    forgetRecentSave(recent, "/gone.sav");
    EXPECT_EQ(listed(recent), "/c.sav;/a.sav;");
    noteRecentSave(recent, "/d.sav");
    EXPECT_EQ(listed(recent), "/d.sav;/c.sav;/a.sav;");
}

TEST(RecentSaves, LeavesOutAPathTooLongToKeepWhole) {
    RecentSaves recent{};
    noteRecentSave(recent, "/a.sav");
    const std::string longPath(recentSavePathSize, 'x');
    noteRecentSave(recent, longPath.c_str());
    noteRecentSave(recent, "");
    EXPECT_EQ(listed(recent), "/a.sav;");
}

}  // namespace
