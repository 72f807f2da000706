#include "cli/worker_pool.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <iostream>

#include "cli/commands.h"
#include "cli/stop_signal.h"
#include "cli/worker_protocol.h"

namespace {

constexpr std::size_t none = static_cast<std::size_t>(-1);

// The parent hands a worker its next save only once the lines of the one before are printed: so
// a parent killed outright leaves at most one save per worker made and never reported.
struct Worker {
    pid_t pid = -1;
    int commands = -1;        // the write end of its command pipe; -1 once closed
    int reports = -1;         // the read end of its report pipe; -1 once it has closed
    std::string received;     // bytes not yet taken as frames
    std::size_t turn = none;  // the save it was handed, until that save's lines are printed
    bool ended = false;       // it sent its own end
    int stoppedBy = 0;        // the signal it said stopped it, 0 if none did
    bool reaped = false;
    bool waitFailed = false;
    int status = 0;
    bool leftUnknown = false;  // it ended before reporting the save it was handed
};

enum class SaveState : std::uint8_t { Waiting, Handed, Reported, Unknown };

struct Batch {
    const std::vector<std::string>& files;
    std::vector<Worker> workers;
    std::vector<SaveReport> reports;
    std::vector<SaveState> states;
    std::vector<std::string> whyUnknown;  // for an Unknown save: how its worker ended
};

bool writeAll(int descriptor, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        ssize_t count = write(descriptor, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;  // EPIPE: the other end is gone
        done += static_cast<std::size_t>(count);
    }
    return true;
}

// Reads the next save's place, or returns false once the parent has closed the pipe (or is
// gone, or a signal has come).
bool readTurn(int descriptor, std::uint32_t* index) {
    char bytes[turnSize];
    std::size_t done = 0;
    while (done < turnSize) {
        ssize_t count = read(descriptor, bytes + done, turnSize - done);
        if (count < 0 && errno == EINTR && !stopSignal()) continue;
        if (count <= 0) return false;
        done += static_cast<std::size_t>(count);
    }
    *index = turnIndex(bytes);
    return true;
}

// The worker's side: each save it is handed, its report sent whole once the save is done. Once a
// signal has come or the parent is gone, it makes no other save.
[[noreturn]] void work(int commands, int reports, pid_t parent,
                       const std::vector<std::string>& files, const SaveFile& save) {
#ifdef __linux__
    prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
    std::uint32_t index;
    while (readTurn(commands, &index) && index < files.size()) {
        SaveReport report;
        if (!stopSignal() && getppid() == parent) report = saveCapturing(files[index], save);
        if (!writeAll(reports, saveFrames(index, report.printed, report.result)))
            _exit(ExitFileFailed);
        if (report.result == SaveResult::NotMade) break;
    }
    _exit(writeAll(reports, workerEndFrame(stopSignal())) ? ExitSuccess : ExitFileFailed);
}

void start(Worker& worker, Batch& batch, const SaveFile& save) {
    int commands[2], reports[2];
    if (pipe2(commands, O_CLOEXEC) != 0) return;
    if (pipe2(reports, O_CLOEXEC) != 0) {
        close(commands[0]);
        close(commands[1]);
        return;
    }
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        // A worker holds no other end of any pipe: when the parent is gone, its command pipe ends
        // and its next report fails.
        for (const Worker& other : batch.workers) {
            if (other.commands >= 0) close(other.commands);
            if (other.reports >= 0) close(other.reports);
        }
        close(commands[1]);
        close(reports[0]);
        work(commands[0], reports[1], parent, batch.files, save);
    }
    close(commands[0]);
    close(reports[1]);
    if (pid < 0) {
        close(commands[1]);
        close(reports[0]);
        return;
    }
    worker.pid = pid;
    worker.commands = commands[1];
    worker.reports = reports[0];
}

// How a worker ended, for the message that names what it left unreported.
std::string howItEnded(const Worker& worker) {
    if (worker.ended && worker.stoppedBy)
        return "was stopped by signal " + std::to_string(worker.stoppedBy);
    if (worker.waitFailed) return "ended, and how could not be learnt";
    if (WIFSIGNALED(worker.status))
        return "was ended by signal " + std::to_string(WTERMSIG(worker.status)) + " (" +
               strsignal(WTERMSIG(worker.status)) + ")";
    return "ended with status " + std::to_string(WEXITSTATUS(worker.status));
}

void closeCommands(Worker& worker) {
    if (worker.commands >= 0) close(worker.commands);
    worker.commands = -1;
}

// Takes the whole frames that `worker` has sent into the saves' reports. A save it gives back
// unmade (a signal stopped it first) waits for another worker, unless the run is ending.
void takeReports(Worker& worker, Batch& batch) {
    for (Frame& frame : takeFrames(worker.received)) {
        if (frame.kind == FrameKind::WorkerEnd) {
            worker.ended = true;
            worker.stoppedBy = frame.signal;
            continue;
        }
        if (frame.index != worker.turn || batch.states[frame.index] != SaveState::Handed)
            continue;  // not its save
        SaveReport& report = batch.reports[frame.index];
        if (frame.kind != FrameKind::SaveEnd) {
            report.printed.push_back(
                {frame.kind == FrameKind::PrintedError, std::move(frame.text)});
            continue;
        }
        report.result = frame.result;
        batch.states[frame.index] = SaveState::Reported;
        if (frame.result == SaveResult::NotMade && !stopSignal()) {
            report = SaveReport{};
            batch.states[frame.index] = SaveState::Waiting;
            worker.turn = none;
            closeCommands(worker);
        }
    }
}

// The worker's report pipe has closed: it has ended. A save it was handed and never reported
// is not known to be made or not.
void reap(Worker& worker, Batch& batch) {
    close(worker.reports);
    worker.reports = -1;
    closeCommands(worker);
    pid_t reaped;
    while ((reaped = waitpid(worker.pid, &worker.status, 0)) < 0 && errno == EINTR) {
    }
    worker.reaped = true;
    worker.waitFailed = reaped != worker.pid;
    if (worker.turn != none && batch.states[worker.turn] == SaveState::Handed) {
        batch.states[worker.turn] = SaveState::Unknown;
        batch.whyUnknown[worker.turn] = howItEnded(worker);
        worker.leftUnknown = true;
    }
}

// Reads whatever the workers have sent, waiting a moment until one sends or ends; a signal cuts
// the wait short.
void readSome(Batch& batch) {
    std::vector<pollfd> polled;
    std::vector<Worker*> owners;
    for (Worker& worker : batch.workers)
        if (worker.reports >= 0) {
            polled.push_back(pollfd{worker.reports, POLLIN, 0});
            owners.push_back(&worker);
        }
    // A bounded wait, so that a signal that comes just before it is seen soon all the same.
    if (polled.empty() || poll(polled.data(), polled.size(), 200) <= 0) return;
    char buffer[65536];
    for (std::size_t i = 0; i < polled.size(); ++i) {
        if (polled[i].revents == 0) continue;
        Worker& worker = *owners[i];
        ssize_t count = read(worker.reports, buffer, sizeof buffer);
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (count > 0) {
            worker.received.append(buffer, static_cast<std::size_t>(count));
            takeReports(worker, batch);
        } else {
            reap(worker, batch);
        }
    }
}

// Hands each idle worker the next save that waits.
void handOut(Batch& batch, std::size_t& nextToHand) {
    for (Worker& worker : batch.workers) {
        if (worker.commands < 0 || worker.turn != none) continue;
        while (nextToHand < batch.files.size() && batch.states[nextToHand] != SaveState::Waiting)
            ++nextToHand;
        if (nextToHand == batch.files.size()) return;
        if (!writeAll(worker.commands, turnBytes(static_cast<std::uint32_t>(nextToHand)))) {
            closeCommands(worker);  // it has ended; its reports tell the rest
            continue;
        }
        worker.turn = nextToHand;
        batch.states[nextToHand] = SaveState::Handed;
    }
}

bool anyWorkerTakesSaves(const Batch& batch) {
    return std::any_of(batch.workers.begin(), batch.workers.end(),
                       [](const Worker& worker) { return worker.commands >= 0; });
}

}  // namespace

BatchReport saveWithWorkers(const std::vector<std::string>& files, const SaveFile& save,
                            std::size_t workers) {
    // What is buffered at the fork would otherwise be printed again by every worker.
    std::cout.flush();
    std::cerr.flush();
    Batch batch{files, std::vector<Worker>(workers), std::vector<SaveReport>(files.size()),
                std::vector<SaveState>(files.size(), SaveState::Waiting),
                std::vector<std::string>(files.size())};
    for (Worker& worker : batch.workers)
        if (!stopSignal()) start(worker, batch, save);

    // Each save's lines are printed once those before it are, so the order is the list's.
    BatchReport result;
    std::size_t next = 0, nextToHand = 0;
    std::vector<std::size_t> notMade;
    bool stopsSent = false;
    while (next < files.size()) {
        SaveState state = batch.states[next];
        if (state == SaveState::Reported || state == SaveState::Unknown) {
            if (state == SaveState::Unknown) {
                std::cout.flush();
                reportError("the process saving " + files[next] + " " + batch.whyUnknown[next] +
                            " before it reported the save, so whether it was made is not known");
                ++result.unknown;
            } else {
                printReport(batch.reports[next], result);
                if (batch.reports[next].result == SaveResult::NotMade) notMade.push_back(next);
            }
            batch.reports[next] = SaveReport{};
            for (Worker& worker : batch.workers)
                if (worker.turn == next) worker.turn = none;
            ++next;
        } else if (state == SaveState::Waiting && stopSignal()) {
            ++result.notMade;
            notMade.push_back(next);
            ++next;
        } else if (state == SaveState::Waiting && !anyWorkerTakesSaves(batch)) {
            // No worker is left (none could start, or all have ended): the parent saves the rest.
            printReport(saveCapturing(files[next], save), result);
            batch.states[next] = SaveState::Reported;
            ++next;
        } else {
            if (stopSignal() && !stopsSent) {
                // Workers end their save in progress, report it and start no other.
                for (Worker& worker : batch.workers) {
                    closeCommands(worker);
                    if (worker.pid > 0 && !worker.reaped) kill(worker.pid, SIGTERM);
                }
                stopsSent = true;
            }
            if (!stopSignal()) {
                // What is printed reaches standard output before a worker is handed another save:
                // so a parent killed outright leaves at most one save per worker unreported.
                std::cout.flush();
                handOut(batch, nextToHand);
            }
            readSome(batch);
        }
    }

    // Every worker's end is waited for. One that did not end as it should (no end of its own, a
    // signal, a wait that failed) fails the run even when each of its saves was reported.
    for (Worker& worker : batch.workers) closeCommands(worker);
    for (Worker& worker : batch.workers)
        while (worker.pid > 0 && !worker.reaped) readSome(batch);
    for (const Worker& worker : batch.workers) {
        bool clean = worker.ended && !worker.waitFailed && WIFEXITED(worker.status) &&
                     WEXITSTATUS(worker.status) == ExitSuccess;
        if (worker.pid < 0 || clean || worker.leftUnknown || (worker.ended && worker.stoppedBy))
            continue;
        std::cout.flush();
        reportError("a process that saved some of the saves " + howItEnded(worker) +
                    " after reporting each of them");
        result.exitCode = ExitFileFailed;
    }
    endRun(files, notMade, result);
    return result;
}
