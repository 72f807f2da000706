#include "cli/save_workers.h"

#include <csignal>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <streambuf>

#include "cli/commands.h"
#include "record/file_access.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <utility>
#endif

namespace {

// The signal that asked the run to end, 0 while none has.
volatile std::sig_atomic_t stopSignal = 0;

// While the run lasts, the file calls go through these: once a signal has come, the clock jumps
// past any deadline and pauses end at once, so that a save waiting for another program gives up
// (and is reported as not made) instead of keeping the run alive.
const FileAccess* innerFileAccess = nullptr;
FileAccess stoppableFileAccess;

constexpr std::uint64_t pastEveryDeadline = UINT64_MAX / 2;

std::uint64_t stoppableClock() {
    return stopSignal ? pastEveryDeadline : innerFileAccess->clockMicroseconds();
}

void stoppablePause(std::uint64_t microseconds) {
    if (!stopSignal) innerFileAccess->pauseMicroseconds(microseconds);
}

// What one save printed, piece by piece, each piece tagged with its stream.
struct Printed {
    bool toError;
    std::string text;
};

struct SaveReport {
    SaveResult result = SaveResult::NotMade;
    std::vector<Printed> printed;
};

// A stream buffer that keeps what is written to it as pieces of a report.
class Capture : public std::streambuf {
  public:
    Capture(std::vector<Printed>& into, bool toError) : into_(into), toError_(toError) {}

  protected:
    int_type overflow(int_type c) override {
        if (c != traits_type::eof()) {
            char character = traits_type::to_char_type(c);
            xsputn(&character, 1);
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        if (into_.empty() || into_.back().toError != toError_) into_.push_back({toError_, ""});
        into_.back().text.append(text, static_cast<std::size_t>(count));
        return count;
    }

  private:
    std::vector<Printed>& into_;
    bool toError_;
};

// Runs one save with what it prints kept in its report.
SaveReport saveCapturing(const std::string& file,
                         const std::function<SaveResult(const std::string&)>& saveOne) {
    SaveReport report;
    Capture out(report.printed, false), err(report.printed, true);
    // Swapping a stream's buffer clears its state: a standard output that has already failed
    // must still be known to have failed afterwards.
    std::ios::iostate outState = std::cout.rdstate(), errState = std::cerr.rdstate();
    std::streambuf* realOut = std::cout.rdbuf(&out);
    std::streambuf* realErr = std::cerr.rdbuf(&err);
    report.result = saveOne(file);
    std::cout.rdbuf(realOut);
    std::cerr.rdbuf(realErr);
    std::cout.clear(outState);
    std::cerr.clear(errState);
    return report;
}

// Prints a save's report, keeping the order of its lines across the two streams, and counts it.
void printReport(const SaveReport& report, BatchReport& batch) {
    for (const Printed& piece : report.printed) {
        if (piece.toError) {
            std::cout.flush();
            std::cerr << piece.text << std::flush;
        } else {
            std::cout << piece.text;
        }
    }
    switch (report.result) {
        case SaveResult::Saved:
            ++batch.saved;
            break;
        case SaveResult::Failed:
            ++batch.failed;
            break;
        case SaveResult::NotMade:
            ++batch.notMade;
            break;
    }
}

// The run's last line when a signal ended it: how many saves were not made, and which. Those
// left at the end of the list are named by the first of them; any before, which a worker gave
// back while others went on, are each named too.
void reportStop(const std::vector<std::string>& files, const std::vector<std::size_t>& notMade,
                BatchReport& batch) {
    std::size_t left = batch.notMade;
    if (left == 0) return;  // it came after the last save was handed out: the run is whole
    std::size_t lastRun = notMade.size();  // where the run that ends the list begins
    while (lastRun > 0 && notMade[lastRun - 1] == files.size() - (notMade.size() - lastRun + 1))
        --lastRun;
    std::string which;
    for (std::size_t i = 0; i < lastRun; ++i) which += (i ? ", " : ": ") + files[notMade[i]];
    if (lastRun == 0)
        which = ", the first of them " + files[notMade[0]];
    else if (lastRun < notMade.size())
        which += ", and every save from " + files[notMade[lastRun]] + " on";
    std::cout.flush();
    reportError("stopped by signal " + std::to_string(stopSignal) + ": " + std::to_string(left) +
                " of the " + std::to_string(files.size()) +
                (left == 1 ? " saves was" : " saves were") + " not made" + which);
    batch.exitCode = 128 + stopSignal;
}

void finish(BatchReport& batch) {
    if (batch.exitCode == 0 && (batch.failed || batch.notMade || batch.unknown))
        batch.exitCode = ExitFileFailed;
}

// The parent saves in turn: a short list, one that names a file twice, or on Windows.
BatchReport saveInTurn(const std::vector<std::string>& files,
                       const std::function<SaveResult(const std::string&)>& saveOne) {
    BatchReport batch;
    std::vector<std::size_t> notMade;
    for (std::size_t i = 0; i < files.size(); ++i) {
        SaveReport report;
        if (!stopSignal) report = saveCapturing(files[i], saveOne);
        if (report.result == SaveResult::NotMade) notMade.push_back(i);
        printReport(report, batch);
        std::cout.flush();  // a save's line is out before the next save starts
    }
    if (stopSignal) reportStop(files, notMade, batch);
    finish(batch);
    return batch;
}

void noteStop(int signal) {
    stopSignal = signal;
}

// While the run lasts: the signals that end it are noted rather than obeyed at once, the file
// calls stop waiting once one has come, and a child's end can be waited for.
class StopOnSignal {
  public:
    explicit StopOnSignal(const FileAccess& files) {
        stopSignal = 0;  // a run starts unstopped; before now a signal took its default action
        innerFileAccess = &files;
        stoppableFileAccess = files;
        stoppableFileAccess.clockMicroseconds = stoppableClock;
        stoppableFileAccess.pauseMicroseconds = stoppablePause;
#ifdef _WIN32
        SetConsoleCtrlHandler(noteControlEvent, TRUE);
#else
        struct sigaction noting = {};
        noting.sa_handler = noteStop;
        sigemptyset(&noting.sa_mask);
        for (std::size_t i = 0; i < signalCount; ++i) sigaction(stopping[i], &noting, &saved_[i]);
        // A supervisor may start this program with SIGCHLD ignored, and then no child's end can
        // be waited for. A closed standard output is reported at the end, not a silent death.
        struct sigaction plain = {};
        plain.sa_handler = SIG_DFL;
        sigaction(SIGCHLD, &plain, &savedChild_);
        plain.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &plain, &savedPipe_);
#endif
    }
    ~StopOnSignal() {
#ifdef _WIN32
        SetConsoleCtrlHandler(noteControlEvent, FALSE);
#else
        for (std::size_t i = 0; i < signalCount; ++i) sigaction(stopping[i], &saved_[i], nullptr);
        sigaction(SIGCHLD, &savedChild_, nullptr);
        sigaction(SIGPIPE, &savedPipe_, nullptr);
#endif
        innerFileAccess = nullptr;
    }
    StopOnSignal(const StopOnSignal&) = delete;
    StopOnSignal& operator=(const StopOnSignal&) = delete;

    // The file access that the run's saves go through: the one given, stopping once a signal has
    // come.
    const FileAccess& files() const {
        return stoppableFileAccess;
    }

  private:
#ifdef _WIN32
    static BOOL WINAPI noteControlEvent(DWORD event) {
        if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
        noteStop(SIGINT);
        return TRUE;
    }
#else
    static constexpr int stopping[] = {SIGINT, SIGTERM, SIGHUP};
    static constexpr std::size_t signalCount = sizeof stopping / sizeof stopping[0];
    struct sigaction saved_[signalCount], savedChild_, savedPipe_;
#endif
};

}  // namespace

bool stopRequested() {
    return stopSignal != 0;
}

#ifdef _WIN32

BatchReport saveAll(const FileAccess& access, const std::vector<std::string>& files,
                    const SaveOne& save) {
    StopOnSignal stop(access);
    return saveInTurn(files, [&](const std::string& file) { return save(file, stop.files()); });
}

#else

namespace {

// Workers are worth their start (a fork, well under a millisecond) from this many saves each on;
// a few flushes in flight already keep the disk busy.
constexpr std::size_t fewestSavesPerWorker = 16;
constexpr std::size_t mostWorkers = 8;

constexpr std::size_t none = static_cast<std::size_t>(-1);

// The parent hands each worker one save at a time, as the save's place in the list (4 bytes) down
// the worker's command pipe, and hands it the next only once that save's lines are printed: so a
// parent killed outright leaves at most one save per worker made and never reported. A worker
// answers through its report pipe with records of a header and `length` bytes: the pieces that
// the save printed, then the save's end with its result; when its command pipe closes, its own
// end, with the signal that stopped it, if one did.
enum RecordKind : std::uint8_t { PrintedOut, PrintedError, SaveEnd, WorkerEnd };

// index (4 bytes), kind (1 byte), length (4 bytes): written field by field, so that no padding
// byte goes down the pipe.
struct RecordHeader {
    std::uint32_t index;
    std::uint8_t kind;
    std::uint32_t length;
};
constexpr std::size_t headerSize = 9;

void appendRecord(std::string& bytes, std::size_t index, RecordKind kind, const std::string& body) {
    RecordHeader header{static_cast<std::uint32_t>(index), kind,
                        static_cast<std::uint32_t>(body.size())};
    char packed[headerSize];
    std::memcpy(packed, &header.index, 4);
    std::memcpy(packed + 4, &header.kind, 1);
    std::memcpy(packed + 5, &header.length, 4);
    bytes.append(packed, headerSize);
    bytes += body;
}

RecordHeader headerAt(const std::string& bytes, std::size_t at) {
    RecordHeader header;
    std::memcpy(&header.index, bytes.data() + at, 4);
    std::memcpy(&header.kind, bytes.data() + at + 4, 1);
    std::memcpy(&header.length, bytes.data() + at + 5, 4);
    return header;
}

struct Worker {
    pid_t pid = -1;
    int commands = -1;        // the write end of its command pipe; -1 once closed
    int reports = -1;         // the read end of its report pipe; -1 once it has closed
    std::string received;     // bytes not yet taken as records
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

bool namesOneFileTwice(const std::vector<std::string>& files) {
    std::vector<std::pair<dev_t, ino_t> > identities;
    for (const std::string& path : files) {
        struct stat status;
        if (stat(path.c_str(), &status) == 0) identities.emplace_back(status.st_dev, status.st_ino);
    }
    std::sort(identities.begin(), identities.end());
    return std::adjacent_find(identities.begin(), identities.end()) != identities.end();
}

bool writeAll(int descriptor, const char* bytes, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        ssize_t count = write(descriptor, bytes + done, size - done);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;  // EPIPE: the other end is gone
        done += static_cast<std::size_t>(count);
    }
    return true;
}

// Reads the next save's place, or returns false once the parent has closed the pipe (or is
// gone, or a signal has come).
bool readTurn(int descriptor, std::uint32_t* index) {
    std::size_t done = 0;
    while (done < sizeof *index) {
        ssize_t count =
            read(descriptor, reinterpret_cast<char*>(index) + done, sizeof *index - done);
        if (count < 0 && errno == EINTR && !stopSignal) continue;
        if (count <= 0) return false;
        done += static_cast<std::size_t>(count);
    }
    return true;
}

// The worker's side: each save it is handed, its report sent whole once the save is done. Once a
// signal has come or the parent is gone, it makes no other save.
[[noreturn]] void work(int commands, int reports, pid_t parent,
                       const std::vector<std::string>& files,
                       const std::function<SaveResult(const std::string&)>& saveOne) {
#ifdef __linux__
    prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
    std::uint32_t index;
    while (readTurn(commands, &index) && index < files.size()) {
        SaveReport report;
        if (!stopSignal && getppid() == parent) report = saveCapturing(files[index], saveOne);
        std::string bytes;
        for (const Printed& piece : report.printed)
            appendRecord(bytes, index, piece.toError ? PrintedError : PrintedOut, piece.text);
        appendRecord(bytes, index, SaveEnd, std::string(1, static_cast<char>(report.result)));
        if (!writeAll(reports, bytes.data(), bytes.size())) _exit(ExitFileFailed);
        if (report.result == SaveResult::NotMade) break;
    }
    std::string end;
    appendRecord(end, 0, WorkerEnd, std::string(1, static_cast<char>(stopSignal)));
    _exit(writeAll(reports, end.data(), end.size()) ? ExitSuccess : ExitFileFailed);
}

void start(Worker& worker, Batch& batch,
           const std::function<SaveResult(const std::string&)>& saveOne) {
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
        work(commands[0], reports[1], parent, batch.files, saveOne);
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

// Takes the whole records that `worker` has sent into the saves' reports. A save it gives back
// unmade (a signal stopped it first) waits for another worker, unless the run is ending.
void takeRecords(Worker& worker, Batch& batch) {
    std::size_t at = 0;
    while (worker.received.size() - at >= headerSize) {
        RecordHeader header = headerAt(worker.received, at);
        if (worker.received.size() - at - headerSize < header.length) break;
        std::string body = worker.received.substr(at + headerSize, header.length);
        at += headerSize + header.length;
        if (header.kind == WorkerEnd) {
            worker.ended = true;
            worker.stoppedBy = body.empty() ? 0 : static_cast<unsigned char>(body[0]);
            continue;
        }
        if (header.index != worker.turn || batch.states[header.index] != SaveState::Handed)
            continue;  // not its save
        SaveReport& report = batch.reports[header.index];
        if (header.kind == PrintedOut || header.kind == PrintedError) {
            report.printed.push_back({header.kind == PrintedError, body});
        } else if (header.kind == SaveEnd && !body.empty()) {
            auto result = static_cast<SaveResult>(body[0]);
            report.result = result == SaveResult::Saved || result == SaveResult::NotMade
                                ? result
                                : SaveResult::Failed;
            batch.states[header.index] = SaveState::Reported;
            if (result == SaveResult::NotMade && !stopSignal) {
                report = SaveReport{};
                batch.states[header.index] = SaveState::Waiting;
                worker.turn = none;
                closeCommands(worker);
            }
        }
    }
    worker.received.erase(0, at);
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
            takeRecords(worker, batch);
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
        auto index = static_cast<std::uint32_t>(nextToHand);
        if (!writeAll(worker.commands, reinterpret_cast<const char*>(&index), sizeof index)) {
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

BatchReport saveAll(const FileAccess& access, const std::vector<std::string>& files,
                    const SaveOne& save) {
    StopOnSignal stop(access);
    const std::function<SaveResult(const std::string&)> saveOne = [&](const std::string& file) {
        return save(file, stop.files());
    };
    std::size_t count = std::min(mostWorkers, files.size() / fewestSavesPerWorker);
    if (count < 2 || namesOneFileTwice(files)) return saveInTurn(files, saveOne);

    // What is buffered now would otherwise be printed again by every worker.
    std::cout.flush();
    std::cerr.flush();
    Batch batch{files, std::vector<Worker>(count), std::vector<SaveReport>(files.size()),
                std::vector<SaveState>(files.size(), SaveState::Waiting),
                std::vector<std::string>(files.size())};
    for (Worker& worker : batch.workers)
        if (!stopSignal) start(worker, batch, saveOne);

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
        } else if (state == SaveState::Waiting && stopSignal) {
            ++result.notMade;
            notMade.push_back(next);
            ++next;
        } else if (state == SaveState::Waiting && !anyWorkerTakesSaves(batch)) {
            // No worker is left (none could start, or all have ended): the parent saves the rest.
            printReport(saveCapturing(files[next], saveOne), result);
            batch.states[next] = SaveState::Reported;
            ++next;
        } else {
            if (stopSignal && !stopsSent) {
                // Workers end their save in progress, report it and start no other.
                for (Worker& worker : batch.workers) {
                    closeCommands(worker);
                    if (worker.pid > 0 && !worker.reaped) kill(worker.pid, SIGTERM);
                }
                stopsSent = true;
            }
            if (!stopSignal) {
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
    if (stopSignal) reportStop(files, notMade, result);
    finish(result);
    return result;
}

#endif
