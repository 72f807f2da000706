#include "cli/save_workers.h"

#include <iostream>

#include "cli/commands.h"

#ifndef _WIN32
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#endif

namespace {

int saveInTurn(const std::vector<std::string>& files, std::size_t begin, std::size_t end,
               const std::function<int(const std::string&)>& saveOne) {
    int result = ExitSuccess;
    for (std::size_t i = begin; i < end; ++i)
        if (saveOne(files[i]) != ExitSuccess) result = ExitFileFailed;
    return result;
}

}  // namespace

#ifdef _WIN32

int saveAll(const std::vector<std::string>& files,
            const std::function<int(const std::string&)>& saveOne) {
    return saveInTurn(files, 0, files.size(), saveOne);
}

#else

namespace {

// A worker is worth its start (a fork, well under a millisecond) from this many saves on; a few
// flushes in flight already keep the disk busy.
constexpr std::size_t fewestSavesPerWorker = 16;
constexpr std::size_t mostWorkers = 8;

struct Worker {
    std::size_t begin, end;   // its share of the list
    pid_t pid = -1;           // -1: not started, so the parent saves its share itself
    int pipes[2] = {-1, -1};  // the read ends of its standard output and standard error
    std::string texts[2];     // what came through them
};

bool namesOneFileTwice(const std::vector<std::string>& files) {
    std::vector<std::pair<dev_t, ino_t> > identities;
    for (const std::string& path : files) {
        struct stat status;
        if (stat(path.c_str(), &status) == 0) identities.emplace_back(status.st_dev, status.st_ino);
    }
    std::sort(identities.begin(), identities.end());
    return std::adjacent_find(identities.begin(), identities.end()) != identities.end();
}

void start(Worker& worker, const std::vector<std::string>& files,
           const std::function<int(const std::string&)>& saveOne) {
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return;
    }
    pid_t pid = fork();
    if (pid == 0) {
        if (dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0) _exit(ExitFileFailed);
        int result = saveInTurn(files, worker.begin, worker.end, saveOne);
        std::cout.flush();
        std::cerr.flush();
        _exit(std::cout ? result : ExitFileFailed);
    }
    close(out[1]);
    close(err[1]);
    if (pid < 0) {
        close(out[0]);
        close(err[0]);
        return;
    }
    worker.pid = pid;
    worker.pipes[0] = out[0];
    worker.pipes[1] = err[0];
}

// Reads whatever the workers from `first` on have written, waiting until one writes or ends.
void readSome(std::vector<Worker>& workers, std::size_t first) {
    std::vector<pollfd> polled;
    std::vector<int*> owners;
    for (std::size_t i = first; i < workers.size(); ++i)
        for (int& pipe : workers[i].pipes)
            if (pipe >= 0) {
                polled.push_back(pollfd{pipe, POLLIN, 0});
                owners.push_back(&pipe);
            }
    if (poll(polled.data(), polled.size(), -1) < 0) return;  // EINTR: the caller asks again
    char buffer[4096];
    for (std::size_t i = 0; i < polled.size(); ++i) {
        if (polled[i].revents == 0) continue;
        ssize_t count = read(polled[i].fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        int* pipe = owners[i];
        Worker& owner = *std::find_if(workers.begin() + first, workers.end(), [&](Worker& w) {
            return pipe == &w.pipes[0] || pipe == &w.pipes[1];
        });
        if (count > 0) {
            owner.texts[pipe - owner.pipes].append(buffer, static_cast<std::size_t>(count));
        } else {
            close(*pipe);
            *pipe = -1;
        }
    }
}

}  // namespace

int saveAll(const std::vector<std::string>& files,
            const std::function<int(const std::string&)>& saveOne) {
    std::size_t count = std::min(mostWorkers, files.size() / fewestSavesPerWorker);
    if (count < 2 || namesOneFileTwice(files)) return saveInTurn(files, 0, files.size(), saveOne);

    // What is buffered now would otherwise be printed again by every worker.
    std::cout.flush();
    std::cerr.flush();
    std::vector<Worker> workers(count);
    for (std::size_t i = 0; i < count; ++i) {
        workers[i].begin = files.size() * i / count;
        workers[i].end = files.size() * (i + 1) / count;
        start(workers[i], files, saveOne);
    }

    // Each worker's lines are printed once those before it are, so the order is the list's.
    int result = ExitSuccess;
    std::size_t next = 0;
    while (next < count) {
        Worker& worker = workers[next];
        if (worker.pid < 0) {
            if (saveInTurn(files, worker.begin, worker.end, saveOne) != ExitSuccess)
                result = ExitFileFailed;
        } else if (worker.pipes[0] >= 0 || worker.pipes[1] >= 0) {
            readSome(workers, next);
            continue;
        } else {
            int status = 0;
            while (waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
            }
            if (!WIFEXITED(status) || WEXITSTATUS(status) != ExitSuccess) result = ExitFileFailed;
            std::cout << worker.texts[0] << std::flush;
            std::cerr << worker.texts[1];
            if (WIFSIGNALED(status))
                reportError("the saves from " + files[worker.begin] +
                            " on were cut short by signal " + std::to_string(WTERMSIG(status)));
        }
        ++next;
    }
    return result;
}

#endif
