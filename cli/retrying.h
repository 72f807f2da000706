// The seconds of --wait: how long a command tries again a save that another program holds, or
// that changed between the load and the save. The waiting itself is the core's (RetryTimer).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The seconds that --wait gives: digits, with a decimal part if wanted ("5", "0.25"). False for
// anything else, which main reports as a usage error.
bool parseWaitSeconds(const std::string& text, double* seconds);

// What a command was told of waiting: nothing (std::nullopt), so that only a save that another
// program has open for a moment is tried again, for the core's brief second; or --wait SECONDS.
using WaitSeconds = std::optional<double>;

// The microseconds that `wait` gives a save from its first try.
std::uint64_t retryMicroseconds(const WaitSeconds& wait);
