#include "cli/retrying.h"

#include <algorithm>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;

constexpr microseconds firstPause{1000};
constexpr microseconds longestPause{64000};
constexpr int longestWholeSeconds = 7;  // digits: up to 9999999 s, far from any overflow

}  // namespace

bool parseWaitSeconds(const std::string& text, double* seconds) {
    std::size_t point = text.find('.');
    std::string whole = text.substr(0, point);
    std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
    auto digitsOnly = [](const std::string& part) {
        return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (whole.empty() || whole.size() > longestWholeSeconds || !digitsOnly(whole)) return false;
    if (point != std::string::npos && (fraction.empty() || !digitsOnly(fraction))) return false;
    *seconds = std::stod("0" + text);  // digits only, so the locale's decimal point cannot differ
    return true;
}

RetryTimer startRetrying(double seconds) {
    Clock::time_point now = Clock::now();
    auto span = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    // Two commands started in the same microsecond by one script still draw different pauses.
    auto seed = static_cast<std::uint32_t>(now.time_since_epoch().count() ^
                                           reinterpret_cast<std::uintptr_t>(&now));
    return RetryTimer{now + span, firstPause, seed | 1u};
}

bool pauseBeforeRetry(RetryTimer& timer) {
    Clock::time_point now = Clock::now();
    if (now >= timer.deadline) return false;
    // xorshift32: enough to spread the pauses, and the same on every platform.
    timer.random ^= timer.random << 13;
    timer.random ^= timer.random >> 17;
    timer.random ^= timer.random << 5;
    // Between half the longest pause and all of it.
    microseconds half = timer.pause / 2;
    microseconds pause = half + microseconds(timer.random % (half.count() + 1));
    auto left = std::chrono::duration_cast<microseconds>(timer.deadline - now);
    std::this_thread::sleep_for(std::min(pause, left));
    timer.pause = std::min(timer.pause * 2, longestPause);
    return true;
}
