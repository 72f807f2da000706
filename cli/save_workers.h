// Saving many files in one run. A save ends with a flush to the disk, which costs far more than
// the rest of it, and the flushes of different files can overlap; so on POSIX a long list is
// shared among a few worker processes, each saving its share in turn (worker_pool.h). Processes,
// not threads: a save prints its lines on the process's standard output and standard error, and
// each save's lines are kept whole by swapping the buffers of those two streams for the process
// (output_capture.h), which takes one save at a time per process; and a worker that crashes or is
// killed ends alone, so that the run goes on, naming the one save whose fate it leaves unknown.
//
// Whatever the processes, the run reads as one: each save's lines (standard output and standard
// error alike) come out whole, in the order of the list, once. A signal that asks the run to end
// (stop_signal.h) lets the saves in progress finish and starts no other; the run then names the
// saves that were not made and exits 128 + the signal. Workers never outlive the run: one whose
// parent is gone stops before its next save.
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
    std::size_t unknown = 0;  // a worker ended before reporting them: made or not, nobody knows
    int exitCode = 0;         // 0, 1 when any save failed or is not known, or 128 + the signal
};

// Saves one file, its file calls going through `files`.
using SaveOne = std::function<SaveResult(const std::string& file, const FileAccess& files)>;

// Runs `save` for each of `files`, reaching them through `access`, made to stop waiting once a
// signal has come (StopOnSignal). A short list, or one that names one file twice (by any path),
// is saved in turn in this process, so that no two saves of one file meet; so is every list on
// Windows.
BatchReport saveAll(const FileAccess& access, const std::vector<std::string>& files,
                    const SaveOne& save);
