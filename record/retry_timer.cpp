#include "record/retry_timer.h"

#include "record/file_access.h"

namespace {

constexpr std::uint64_t firstPause = 1000;
constexpr std::uint64_t longestPause = 64000;

}  // namespace

RetryTimer startRetrying(const FileAccess& files, std::uint64_t microseconds) {
    std::uint64_t now = files.clockMicroseconds();
    // Two programs started in the same microsecond still draw different pauses.
    auto seed = static_cast<std::uint32_t>(now ^ reinterpret_cast<std::uintptr_t>(&now));
    return RetryTimer{&files, now + microseconds, firstPause, seed | 1u};
}

bool pauseBeforeRetry(RetryTimer& timer) {
    std::uint64_t now = timer.files->clockMicroseconds();
    if (now >= timer.deadline) return false;
    // xorshift32: enough to spread the pauses, and the same on every platform.
    timer.random ^= timer.random << 13;
    timer.random ^= timer.random >> 17;
    timer.random ^= timer.random << 5;
    std::uint64_t half = timer.pause / 2;
    std::uint64_t pause = half + timer.random % (half + 1);
    std::uint64_t left = timer.deadline - now;
    timer.files->pauseMicroseconds(pause < left ? pause : left);
    timer.pause = timer.pause * 2 < longestPause ? timer.pause * 2 : longestPause;
    return true;
}
