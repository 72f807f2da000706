#include "cli/save_workers.h"

#include "cli/save_in_turn.h"
#include "cli/stop_signal.h"

#ifndef _WIN32
#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "cli/worker_pool.h"

namespace {

// Workers are worth their start (a fork, well under a millisecond) from this many saves each on;
// a few flushes in flight already keep the disk busy.
constexpr std::size_t fewestSavesPerWorker = 16;
constexpr std::size_t mostWorkers = 8;

bool namesOneFileTwice(const std::vector<std::string>& files) {
    std::vector<std::pair<dev_t, ino_t> > identities;
    for (const std::string& path : files) {
        struct stat status;
        if (stat(path.c_str(), &status) == 0) identities.emplace_back(status.st_dev, status.st_ino);
    }
    std::sort(identities.begin(), identities.end());
    return std::adjacent_find(identities.begin(), identities.end()) != identities.end();
}

}  // namespace
#endif

BatchReport saveAll(const FileAccess& access, const std::vector<std::string>& files,
                    const SaveOne& save) {
    StopOnSignal stop(access);
    const SaveFile saveFile = [&](const std::string& file) { return save(file, stop.files()); };
#ifndef _WIN32
    std::size_t workers = std::min(mostWorkers, files.size() / fewestSavesPerWorker);
    if (workers >= 2 && !namesOneFileTwice(files)) return saveWithWorkers(files, saveFile, workers);
#endif
    return saveInTurn(files, saveFile);
}
