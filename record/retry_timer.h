// Trying a file again while another program holds it: a deadline, and pauses that grow from about
// a millisecond to a bound, each drawn at random between half the bound and all of it, so that
// programs that started together do not keep meeting. The clock and the pause are the file
// seam's, so that tests can run the time on.
#pragma once

#include <cstdint>

struct FileAccess;

struct RetryTimer {
    const FileAccess* files;  // whose clock and pause the timer uses
    std::uint64_t deadline;   // on the seam's clock, in microseconds
    std::uint64_t pause;      // the longest next pause, in microseconds
    std::uint32_t random;     // state of the pauses' random draw
};

// How long Open and Save try again, by default, a file that another program has open for a
// moment (an indexer, a backup, a virus scanner): about a second.
constexpr std::uint64_t briefRetryMicroseconds = 1000000;

// Starts `microseconds` in which a file reached through `files` may be tried again; 0 gives no
// second try.
RetryTimer startRetrying(const FileAccess& files, std::uint64_t microseconds);

// Pauses before the next try and returns true, or returns false when the time is up. The pause
// never runs past the deadline.
bool pauseBeforeRetry(RetryTimer& timer);
