#include "cli/retrying.h"

#include <algorithm>

#include "record/retry_timer.h"

namespace {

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

std::uint64_t retryMicroseconds(const WaitSeconds& wait) {
    return wait ? static_cast<std::uint64_t>(*wait * 1e6) : briefRetryMicroseconds;
}
