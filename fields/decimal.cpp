/*
 * Converts between 32-bit numbers and the form's decimal text, in which 0 has no digits; reading
 * does no validation.
 */
#include "fields/decimal.h"

void formatDecimal(std::uint32_t value, char* text) {
    std::size_t length = 0;
    // Zero never enters the loop, so its text is empty; 4294967295 gives ten digits.
    for (; value > 0; value /= 10) text[length++] = static_cast<char>('0' + value % 10);
    text[length] = '\0';
    // The digits came out least significant first.
    for (std::size_t first = 0, last = length; first + 1 < last; ++first, --last) {
        char swapped = text[first];
        text[first] = text[last - 1];
        text[last - 1] = swapped;
    }
}

std::int32_t parseDecimal(const char* text) {
    const unsigned char* at = reinterpret_cast<const unsigned char*>(text);
    bool negative = *at == '-';
    if (negative) ++at;
    std::uint32_t accumulator = 0;
    for (; *at != '\0'; ++at)
        accumulator = accumulator * 10u + static_cast<unsigned char>(*at - '0');
    // Unsigned negation wraps: "-5" accumulates 5 and becomes 2^32 - 5.
    if (negative) accumulator = 0u - accumulator;
    return static_cast<std::int32_t>(accumulator);
}
