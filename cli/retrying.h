// Trying a save again while another program holds it (--wait): a deadline, and a pause between
// tries that grows to a bound and is drawn at random, so that commands started together do not
// keep meeting. Only the command line waits; the core answers at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

// The seconds that --wait gives: digits, with a decimal part if wanted ("5", "0.25"). False for
// anything else, which CLI11 then reports as a usage error.
bool parseWaitSeconds(const std::string& text, double* seconds);

struct RetryTimer {
    std::chrono::steady_clock::time_point deadline;
    std::chrono::microseconds pause;  // the longest next pause
    std::uint32_t random;             // state of the pauses' random draw
};

// Starts the `seconds` in which a save may be tried again; 0 gives no second try.
RetryTimer startRetrying(double seconds);

// Pauses before the next try and returns true, or returns false when the time is up. The pause
// never runs past the deadline.
bool pauseBeforeRetry(RetryTimer& timer);
