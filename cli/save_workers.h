// Saving many files in one run. A save ends with a flush to the disk, which costs far more than
// the rest of it, and the flushes of different files can overlap; so on POSIX a long list is
// shared among a few child processes, each saving its share in turn (the core's state is one
// per process, so processes, not threads). What they print comes out in the order of the list.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Runs `saveOne` for each of `files`, each printing its own line; returns 1 when any returned
// other than 0. A list that names one file twice (by any path) is saved in turn, in one process,
// so that no two saves of it meet.
int saveAll(const std::vector<std::string>& files,
            const std::function<int(const std::string&)>& saveOne);
