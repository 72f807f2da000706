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
    std::streambuf* realOut = std::cout.rdbuf(&out);
    std::streambuf* realErr = std::cerr.rdbuf(&err);
    report.result = saveOne(file);
    std::cout.rdbuf(realOut);
    std::cerr.rdbuf(realErr);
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

// The run's last line when a signal ended it.
void reportStop(const std::vector<std::string>& files, std::size_t firstNotMade,
                BatchReport& batch) {
    std::size_t left = batch.notMade + batch.unknown;
    if (left == 0) return;  // it came after the last save: the run is whole
    std::cout.flush();
    reportError("stopped by signal " + std::to_string(stopSignal) + ": " + std::to_string(left) +
                " of the " + std::to_string(files.size()) +
                (left == 1 ? " saves was" : " saves were") + " not made, the first of them " +
                files[firstNotMade]);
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
    std::size_t firstNotMade = files.size();
    for (std::size_t i = 0; i < files.size(); ++i) {
        SaveReport report;
        if (!stopSignal) report = saveCapturing(files[i], saveOne);
        if (report.result == SaveResult::NotMade && firstNotMade == files.size()) firstNotMade = i;
        printReport(report, batch);
    }
    if (stopSignal) reportStop(files, firstNotMade, batch);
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
    StopOnSignal() {
        innerFileAccess = fileAccess;
        stoppableFileAccess = *fileAccess;
        stoppableFileAccess.clockMicroseconds = stoppableClock;
        stoppableFileAccess.pauseMicroseconds = stoppablePause;
        fileAccess = &stoppableFileAccess;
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
        fileAccess = innerFileAccess;
    }
    StopOnSignal(const StopOnSignal&) = delete;
    StopOnSignal& operator=(const StopOnSignal&) = delete;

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

BatchReport saveAll(const std::vector<std::string>& files,
                    const std::function<SaveResult(const std::string&)>& saveOne) {
    StopOnSignal stop;
    return saveInTurn(files, saveOne);
}

#else

namespace {

// A worker is worth its start (a fork, well under a millisecond) from this many saves on; a few
// flushes in flight already keep the disk busy.
constexpr std::size_t fewestSavesPerWorker = 16;
constexpr std::size_t mostWorkers = 8;

// A worker sends, through its one pipe, records of a header and `length` bytes: the pieces that
// a save printed, then its end with its result; after its last save, its own end, with the
// signal that stopped it early, if one did.
enum RecordKind : std::uint8_t { PrintedOut, PrintedError, SaveEnd, WorkerEnd };

// index (the save's place in the list, 4 bytes), kind (1 byte), length (4 bytes): written field
// by field, so that no padding byte goes down the pipe.
struct RecordHeader {
    std::uint32_t index;
    std::uint8_t kind;
    std::uint32_t length;
};
constexpr std::size_t headerSize = 9;

void appendHeader(std::string& bytes, const RecordHeader& header) {
    char packed[headerSize];
    std::memcpy(packed, &header.index, 4);
    std::memcpy(packed + 4, &header.kind, 1);
    std::memcpy(packed + 5, &header.length, 4);
    bytes.append(packed, headerSize);
}

RecordHeader headerAt(const std::string& bytes, std::size_t at) {
    RecordHeader header;
    std::memcpy(&header.index, bytes.data() + at, 4);
    std::memcpy(&header.kind, bytes.data() + at + 4, 1);
    std::memcpy(&header.length, bytes.data() + at + 5, 4);
    return header;
}

struct Worker {
    std::size_t begin, end;  // its share of the list
    pid_t pid = -1;          // -1: not started, so the parent saves its share itself
    int pipe = -1;           // the read end of what it sends; -1 once it has closed
    std::string received;    // bytes not yet taken as records
    bool ended = false;      // it sent its own end
    int stoppedBy = 0;       // the signal it said stopped it, 0 if none did
    bool reaped = false;
    bool waitFailed = false;
    int status = 0;
    bool reportedGap = false;  // a message named the saves it left unreported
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

bool writeAll(int descriptor, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        ssize_t count = write(descriptor, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;  // EPIPE: the parent is gone
        done += static_cast<std::size_t>(count);
    }
    return true;
}

void appendRecord(std::string& bytes, std::size_t index, RecordKind kind, const std::string& body) {
    RecordHeader header{static_cast<std::uint32_t>(index), kind,
                        static_cast<std::uint32_t>(body.size())};
    appendHeader(bytes, header);
    bytes += body;
}

// The worker's side: its share in turn, each save's report sent whole once it is done. It stops
// before the next save once a signal has come or the parent is gone.
[[noreturn]] void work(const Worker& self, int pipe, pid_t parent,
                       const std::vector<std::string>& files,
                       const std::function<SaveResult(const std::string&)>& saveOne) {
#ifdef __linux__
    prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
    for (std::size_t i = self.begin; i < self.end; ++i) {
        if (stopSignal || getppid() != parent) break;
        SaveReport report = saveCapturing(files[i], saveOne);
        std::string bytes;
        for (const Printed& piece : report.printed)
            appendRecord(bytes, i, piece.toError ? PrintedError : PrintedOut, piece.text);
        appendRecord(bytes, i, SaveEnd, std::string(1, static_cast<char>(report.result)));
        if (!writeAll(pipe, bytes)) _exit(ExitFileFailed);
    }
    std::string end;
    appendRecord(end, self.end, WorkerEnd, std::string(1, static_cast<char>(stopSignal)));
    _exit(writeAll(pipe, end) ? ExitSuccess : ExitFileFailed);
}

void start(Worker& worker, std::vector<Worker>& workers, const std::vector<std::string>& files,
           const std::function<SaveResult(const std::string&)>& saveOne) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        // No worker holds a read end: when the parent is gone, a worker's next report fails.
        for (const Worker& other : workers)
            if (other.pipe >= 0) close(other.pipe);
        close(ends[0]);
        work(worker, ends[1], parent, files, saveOne);
    }
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
        return;
    }
    worker.pid = pid;
    worker.pipe = ends[0];
}

// Takes the whole records that `worker` has sent into the saves' reports.
void takeRecords(Worker& worker, std::vector<SaveReport>& reports, std::vector<bool>& done) {
    std::size_t at = 0;
    while (worker.received.size() - at >= headerSize) {
        RecordHeader header = headerAt(worker.received, at);
        if (worker.received.size() - at - headerSize < header.length) break;
        std::string body = worker.received.substr(at + headerSize, header.length);
        at += headerSize + header.length;
        bool inShare = header.index >= worker.begin && header.index < worker.end;
        if (header.kind == WorkerEnd) {
            worker.ended = true;
            worker.stoppedBy = body.empty() ? 0 : static_cast<unsigned char>(body[0]);
        } else if (inShare && header.kind == SaveEnd && !body.empty()) {
            auto result = static_cast<SaveResult>(body[0]);
            reports[header.index].result =
                result == SaveResult::Saved || result == SaveResult::NotMade ? result
                                                                             : SaveResult::Failed;
            done[header.index] = true;
        } else if (inShare && (header.kind == PrintedOut || header.kind == PrintedError)) {
            reports[header.index].printed.push_back({header.kind == PrintedError, body});
        }
    }
    worker.received.erase(0, at);
}

// Reads whatever the workers have sent, waiting until one sends or ends; a signal cuts the wait
// short. A worker whose pipe has closed is waited for.
void readSome(std::vector<Worker>& workers, std::vector<SaveReport>& reports,
              std::vector<bool>& done) {
    std::vector<pollfd> polled;
    std::vector<Worker*> owners;
    for (Worker& worker : workers)
        if (worker.pipe >= 0) {
            polled.push_back(pollfd{worker.pipe, POLLIN, 0});
            owners.push_back(&worker);
        }
    // A bounded wait, so that a signal that comes just before it is seen soon all the same.
    if (polled.empty() || poll(polled.data(), polled.size(), 200) <= 0) return;
    char buffer[65536];
    for (std::size_t i = 0; i < polled.size(); ++i) {
        if (polled[i].revents == 0) continue;
        Worker& worker = *owners[i];
        ssize_t count = read(worker.pipe, buffer, sizeof buffer);
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (count > 0) {
            worker.received.append(buffer, static_cast<std::size_t>(count));
            takeRecords(worker, reports, done);
            continue;
        }
        close(worker.pipe);
        worker.pipe = -1;
        pid_t reaped;
        while ((reaped = waitpid(worker.pid, &worker.status, 0)) < 0 && errno == EINTR) {
        }
        worker.reaped = true;
        worker.waitFailed = reaped != worker.pid;
    }
}

// How a worker that left saves unreported ended, for the message that names them.
std::string howItEnded(const Worker& worker) {
    if (worker.ended && worker.stoppedBy)
        return "was stopped by signal " + std::to_string(worker.stoppedBy);
    if (worker.waitFailed) return "ended, and how could not be learnt";
    if (WIFSIGNALED(worker.status))
        return "was ended by signal " + std::to_string(WTERMSIG(worker.status)) + " (" +
               strsignal(WTERMSIG(worker.status)) + ")";
    return "ended with status " + std::to_string(WEXITSTATUS(worker.status));
}

}  // namespace

BatchReport saveAll(const std::vector<std::string>& files,
                    const std::function<SaveResult(const std::string&)>& saveOne) {
    StopOnSignal stop;
    std::size_t count = std::min(mostWorkers, files.size() / fewestSavesPerWorker);
    if (count < 2 || namesOneFileTwice(files)) return saveInTurn(files, saveOne);

    // What is buffered now would otherwise be printed again by every worker.
    std::cout.flush();
    std::cerr.flush();
    std::vector<Worker> workers(count);
    for (std::size_t i = 0; i < count; ++i) {
        workers[i].begin = files.size() * i / count;
        workers[i].end = files.size() * (i + 1) / count;
    }
    for (Worker& worker : workers)
        if (!stopSignal) start(worker, workers, files, saveOne);

    // Reports are printed in the list's order: each once those before it are.
    std::vector<SaveReport> reports(files.size());
    std::vector<bool> done(files.size(), false);
    BatchReport batch;
    std::size_t next = 0, firstNotMade = files.size();
    bool stopsSent = false;
    while (next < files.size()) {
        Worker& worker = *std::find_if(workers.begin(), workers.end(),
                                       [&](const Worker& w) { return next < w.end; });
        if (done[next]) {
            printReport(reports[next], batch);
            reports[next] = SaveReport{};
            ++next;
        } else if (worker.pid < 0 && worker.end > worker.begin && !stopSignal) {
            // No process could be started for this share: the parent saves it, in its turn.
            reports[next] = saveCapturing(files[next], saveOne);
            done[next] = true;
        } else if (worker.pid < 0 || worker.reaped) {
            // The saves from here to the end of the share were never reported.
            std::size_t left = worker.end - next;
            worker.reportedGap = worker.pid >= 0;
            if (worker.pid >= 0 && !worker.ended) {
                std::cout.flush();
                reportError("the process saving " + files[next] + " to " + files[worker.end - 1] +
                            " " + howItEnded(worker) + ", so whether " +
                            (left == 1 ? "that save was"
                                       : "those " + std::to_string(left) + " saves were") +
                            " made is not known");
                batch.unknown += left;
            } else {
                if (worker.pid >= 0 && !stopSignal) {
                    std::cout.flush();
                    reportError("the process saving " + files[next] + " to " +
                                files[worker.end - 1] + " " + howItEnded(worker) + ", so " +
                                (left == 1 ? "that save was" : "those saves were") + " not made");
                }
                batch.notMade += left;
            }
            if (firstNotMade == files.size()) firstNotMade = next;
            next = worker.end;
        } else {
            if (stopSignal && !stopsSent) {
                for (const Worker& w : workers)
                    if (w.pid > 0 && !w.reaped) kill(w.pid, SIGTERM);
                stopsSent = true;
            }
            readSome(workers, reports, done);
        }
    }
    // Every worker's end is waited for. One that reported every save and still did not end as it
    // should (no end of its own, a signal, a wait that failed) fails the run: nothing of its
    // saves is doubtful, but something went wrong.
    for (Worker& worker : workers)
        while (worker.pid > 0 && worker.pipe >= 0) readSome(workers, reports, done);
    for (const Worker& worker : workers) {
        bool clean = worker.ended && !worker.waitFailed && WIFEXITED(worker.status) &&
                     WEXITSTATUS(worker.status) == ExitSuccess;
        if (worker.pid < 0 || clean || worker.reportedGap) continue;
        std::cout.flush();
        reportError("the process that saved " + files[worker.begin] + " to " +
                    files[worker.end - 1] + " " + howItEnded(worker) +
                    " after reporting each of them");
        batch.exitCode = ExitFileFailed;
    }
    if (stopSignal) reportStop(files, firstNotMade, batch);
    finish(batch);
    return batch;
}

#endif
