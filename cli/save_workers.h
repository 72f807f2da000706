// Saving many files in one run. A save ends with a flush to the disk, which costs far more than
// the rest of it, and the flushes of different files can overlap; so on POSIX a long list is
// shared among a few worker threads, each saving one file at a time (worker_pool.h). What a save
// prints is captured on its own thread (output_capture.h) and printed whole once the saves before
// it are.
//
// Whatever the workers, the run reads as one: each save's lines (standard output and standard
// error alike) come out whole, in the order of the list, once. A signal that asks the run to end
// (stop_signal.h) lets the saves in progress finish and starts no other; the run then names the
// saves that were not made and exits 128 + the signal.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "record/file_access.h"

enum class SaveResult {
    Saved,
    Failed,   // it printed why
    NotMade,  // a signal ended the run before the save was made; it printed nothing
};

struct BatchReport {
    std::size_t saved = 0, failed = 0;
    std::size_t notMade = 0;  // not tried, or stopped while waiting, because the run was ended
    int exitCode = 0;         // 0, 1 when any save failed or was not made, or 128 + the signal
};

// The most workers that a run shares its saves among.
constexpr std::size_t mostWorkers = 8;

// Saves one file, its file calls going through `files`, on worker `worker` (below mostWorkers).
// A worker makes one save at a time, so what a save keeps from one save to the next (an open
// history) needs no lock when it is kept per worker; saves on different workers run at once.
using SaveOne =
    std::function<SaveResult(const std::string& file, const FileAccess& files, std::size_t worker)>;

// Runs `save` for each of `files`, reaching them through `access`, made to stop waiting once a
// signal has come (StopOnSignal). A short list, or one that names one file twice (by any path),
// is saved in turn on worker 0, so that no two saves of one file meet; so is every list on
// Windows.
BatchReport saveAll(const FileAccess& access, const std::vector<std::string>& files,
                    const SaveOne& save);
