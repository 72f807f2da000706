#include "cli/stop_signal.h"

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// The signal that asked the run to end, 0 while none has: noted by a handler on any thread (or
// Windows' handler thread) and read by every worker.
std::atomic<int> noted{0};
static_assert(std::atomic<int>::is_always_lock_free,
              "a signal handler may only set a lock-free atomic");

// The run's file access and the one made from it. Written by the constructor before any worker
// starts and read by the workers, which end before the destructor runs: a thread's start and its
// join order them, so they need no lock. Neither signal handler touches them.
const FileAccess* innerFileAccess = nullptr;
FileAccess stoppableFileAccess;

constexpr std::uint64_t pastEveryDeadline = UINT64_MAX / 2;

std::uint64_t stoppableClock() {
    return noted ? pastEveryDeadline : innerFileAccess->clockMicroseconds();
}

void stoppablePause(std::uint64_t microseconds) {
    if (!noted) innerFileAccess->pauseMicroseconds(microseconds);
}

void noteStop(int signal) {
    noted = signal;
}

#ifdef _WIN32
BOOL WINAPI noteControlEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    noteStop(SIGINT);
    return TRUE;
}
#endif

}  // namespace

int stopSignal() {
    return noted;
}

StopOnSignal::StopOnSignal(const FileAccess& files) {
    noted = 0;  // a run starts unstopped: a signal that came before it took its default action
    innerFileAccess = &files;
    stoppableFileAccess = files;
    stoppableFileAccess.clockMicroseconds = stoppableClock;
    stoppableFileAccess.pauseMicroseconds = stoppablePause;
#ifdef _WIN32
    SetConsoleCtrlHandler(noteControlEvent, TRUE);
#else
    struct sigaction noting = {};
    noting.sa_handler = noteStop;
    // A system call that the signal interrupts is made again, not failed with EINTR: the run goes
    // on to the end of the saves in progress, and a call that could not be made again (a pause)
    // ends early, which the noted signal then cuts short anyway.
    noting.sa_flags = SA_RESTART;
    sigemptyset(&noting.sa_mask);
    for (std::size_t i = 0; i < signalCount; ++i) sigaction(stopping[i], &noting, &saved_[i]);
    // A closed standard output is reported at the end, not a silent death.
    struct sigaction plain = {};
    plain.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &plain, &savedPipe_);
#endif
}

StopOnSignal::~StopOnSignal() {
#ifdef _WIN32
    SetConsoleCtrlHandler(noteControlEvent, FALSE);
#else
    for (std::size_t i = 0; i < signalCount; ++i) sigaction(stopping[i], &saved_[i], nullptr);
    sigaction(SIGPIPE, &savedPipe_, nullptr);
#endif
    innerFileAccess = nullptr;
}

const FileAccess& StopOnSignal::files() const {
    return stoppableFileAccess;
}
