// The saves a window opened last, newest first, as its File menu lists them. Each front-end keeps
// the list where its platform keeps such things; the order and the limit are the same everywhere.
#pragma once

#include "form/menu_ids.h"

constexpr int recentSaveCount = IDM_RECENT_LAST - IDM_RECENT_FIRST + 1;
constexpr int recentSavePathSize = 1024;  // a longer path is not remembered

struct RecentSaves {
    char paths[recentSaveCount][recentSavePathSize];  // "" marks an empty place, only at the end
};

// Puts `path` first, once: an older mention of it is dropped, and so is the oldest save when the
// list is full. A path that does not fit is left out and the list is unchanged.
void noteRecentSave(RecentSaves& recent, const char* path);

// Drops `path` (a save that no longer opens), keeping the others in order.
void forgetRecentSave(RecentSaves& recent, const char* path);

// How many saves the list holds.
int recentSavesListed(const RecentSaves& recent);
