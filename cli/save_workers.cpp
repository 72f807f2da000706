#include "cli/save_workers.h"

#include "cli/save_in_turn.h"
#include "cli/stop_signal.h"

#ifndef _WIN32
#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "cli/worker_pool.h"

namespace {

// Workers are worth their start (a thread, well under a millisecond) from this many saves each on;
// a few flushes in flight already keep the disk busy.
constexpr std::size_t fewestSavesPerWorker = 16;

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
#ifndef _WIN32
    std::size_t workers = std::min(mostWorkers, files.size() / fewestSavesPerWorker);
    if (workers >= 2 && !namesOneFileTwice(files))
        return saveWithWorkers(
            files,
            [&](const std::string& file, std::size_t worker) {
                return save(file, stop.files(), worker);
            },
            workers);
#endif
    return saveInTurn(files, [&](const std::string& file) { return save(file, stop.files(), 0); });
}
