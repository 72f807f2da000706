#include "cli/stop_signal.h"

#include <csignal>
#include <cstddef>
#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

volatile std::sig_atomic_t noted = 0;  // the signal that asked the run to end, 0 while none has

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
    sigemptyset(&noting.sa_mask);
    for (std::size_t i = 0; i < signalCount; ++i) sigaction(stopping[i], &noting, &saved_[i]);
    // A supervisor may start this program with SIGCHLD ignored, and then no child's end can be
    // waited for. A closed standard output is reported at the end, not a silent death.
    struct sigaction plain = {};
    plain.sa_handler = SIG_DFL;
    sigaction(SIGCHLD, &plain, &savedChild_);
    plain.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &plain, &savedPipe_);
#endif
}

StopOnSignal::~StopOnSignal() {
#ifdef _WIN32
    SetConsoleCtrlHandler(noteControlEvent, FALSE);
#else
    for (std::size_t i = 0; i < signalCount; ++i) sigaction(stopping[i], &saved_[i], nullptr);
    sigaction(SIGCHLD, &savedChild_, nullptr);
    sigaction(SIGPIPE, &savedPipe_, nullptr);
#endif
    innerFileAccess = nullptr;
}

const FileAccess& StopOnSignal::files() const {
    return stoppableFileAccess;
}
