// POSIX: a list of saves shared among worker processes, each handed one save at a time and
// making it as saveInTurn would (save_in_turn.h); save_workers.h says why processes, and what the
// run looks like from outside.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "cli/save_in_turn.h"
#include "cli/save_workers.h"

// Makes each save of `files` through `save` in one of `workers` processes, printing each save's
// lines whole in the order of the list; the saves that no worker can take, the parent makes. The
// run's last lines are printed (endRun).
BatchReport saveWithWorkers(const std::vector<std::string>& files, const SaveFile& save,
                            std::size_t workers);
