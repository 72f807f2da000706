// A signal that asks a run of saves to end (SIGINT, SIGTERM, SIGHUP; Ctrl+C on Windows) is noted
// rather than obeyed at once: the saves in progress finish, no other starts, and a save waiting
// for another program gives up at once, so that a save never keeps the run alive.
#pragma once

#include "record/file_access.h"

#ifndef _WIN32
#include <signal.h>

#include <cstddef>
#endif

// The signal that asked the run to end, 0 while none has.
int stopSignal();

// While it lives, the run's signals are noted (stopSignal) and the file calls that go through
// files() stop waiting once one has come. On POSIX, a closed standard output is a failed write
// that the run reports, not a silent death. One lives at a time.
class StopOnSignal {
  public:
    explicit StopOnSignal(const FileAccess& files);
    ~StopOnSignal();
    StopOnSignal(const StopOnSignal&) = delete;
    StopOnSignal& operator=(const StopOnSignal&) = delete;

    // The file access that the run's saves go through: the one given, except that once a signal
    // has come its clock is past every deadline and its pauses end at once.
    const FileAccess& files() const;

#ifndef _WIN32
  private:
    static constexpr int stopping[] = {SIGINT, SIGTERM, SIGHUP};
    static constexpr std::size_t signalCount = sizeof stopping / sizeof stopping[0];
    // The actions that the run replaces, given back when it ends.
    struct sigaction saved_[signalCount], savedPipe_;
#endif
};
