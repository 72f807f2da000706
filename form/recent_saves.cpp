/*
 * Keeps up to four save paths, newest first, with empty places only at the end. Noting a path
 * first removes any older copy through the same compaction that forgetting uses, then shifts the
 * rest down one place.
 */
#include "form/recent_saves.h"

#include <cstring>

void forgetRecentSave(RecentSaves& recent, const char* path) {
    int kept = 0;
    for (int i = 0; i < recentSaveCount; ++i) {
        if (recent.paths[i][0] == '\0' || std::strcmp(recent.paths[i], path) == 0) continue;
        if (kept != i) std::memcpy(recent.paths[kept], recent.paths[i], recentSavePathSize);
        ++kept;
    }
    for (; kept < recentSaveCount; ++kept) recent.paths[kept][0] = '\0';
}

void noteRecentSave(RecentSaves& recent, const char* path) {
    const std::size_t length = std::strlen(path);
    if (length == 0 || length >= recentSavePathSize) return;
    forgetRecentSave(recent, path);
    // Moves the first three places down one, so the fourth is overwritten: the oldest save, or an
    // empty place if the path was dropped just above.
    std::memmove(recent.paths[1], recent.paths[0], sizeof recent.paths - recentSavePathSize);
    std::memcpy(recent.paths[0], path, length + 1);
}

int recentSavesListed(const RecentSaves& recent) {
    int listed = 0;
    while (listed < recentSaveCount && recent.paths[listed][0] != '\0') ++listed;
    return listed;
}
