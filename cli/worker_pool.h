// POSIX: a list of saves shared among worker threads, each taking the next save of the list and
// making it as saveInTurn would (save_in_turn.h); save_workers.h says what the run looks like
// from outside.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "cli/save_in_turn.h"
#include "cli/save_workers.h"

// Saves one file on worker `worker`.
using SaveFileOnWorker = std::function<SaveResult(const std::string& file, std::size_t worker)>;

// Makes each save of `files` through `save` on one of `workers` threads, printing each save's
// lines whole in the order of the list. The run's last lines are printed (endRun).
BatchReport saveWithWorkers(const std::vector<std::string>& files, const SaveFileOnWorker& save,
                            std::size_t workers);
