#include "form/number_stepping.h"

#include <cstdint>

#include "fields/decimal.h"

std::size_t steppingTextSize(int digits) {
    if (digits > static_cast<int>(decimalTextSize)) return decimalTextSize;
    int size = digits + 2;  // digits + 1 characters and a NUL
    if (size < 1) return 1;
    if (static_cast<std::size_t>(size) > decimalTextSize) return decimalTextSize;
    return static_cast<std::size_t>(size);
}

const char* steppedNumberText(const char* shownText, int digits, NumberStep numberStep,
                              char* stepped) {
    int step = numberStep == NumberStep::Up ? 1 : numberStep == NumberStep::Down ? -1 : 0;
    // Past 10 digits the limit is above every value, and stays there instead of wrapping.
    std::uint64_t limit = 1;
    for (int i = 0; i < digits && i < 10; ++i) limit *= 10;

    // Only the characters that fit the field's reading buffer take part.
    char read[decimalTextSize];
    std::size_t size = steppingTextSize(digits);
    std::size_t length = 0;
    for (; length + 1 < size && shownText[length] != '\0'; ++length)
        read[length] = shownText[length];
    read[length] = '\0';

    std::uint32_t value = static_cast<std::uint32_t>(parseDecimal(read));
    std::uint32_t candidate = value + static_cast<std::uint32_t>(step);
    if (candidate >= limit || candidate == 0) candidate = value;
    formatDecimal(candidate, stepped);
    return stepped;
}
