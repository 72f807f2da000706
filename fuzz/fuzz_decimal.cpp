// Decimal text conversions on any input. The first four bytes are a value that must survive
// formatDecimal then parseDecimal; the rest is a text that parseDecimal must take without harm.
// Where the text is plain digits, parseDecimal must agree with the C library; any text must
// split into two parts that parse to the whole, and each character must count as its own digit.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fields/decimal.h"
#include "fuzz/fuzz_checks.h"

namespace {

void checkValue(std::uint32_t value) {
    char text[11 + 1] = {};
    text[11] = 'X';  // formatDecimal promises at most 10 digits and a NUL
    formatDecimal(value, text);
    check(text[11] == 'X', "formatDecimal wrote past 11 bytes");

    char expected[16];
    if (value == 0)
        expected[0] = '\0';
    else
        std::snprintf(expected, sizeof expected, "%u", static_cast<unsigned>(value));
    check(std::strcmp(text, expected) == 0, "formatDecimal differs from %u");
    check(static_cast<std::uint32_t>(parseDecimal(text)) == value, "round trip");
}

bool allDigits(const char* text) {
    for (; *text != '\0'; ++text)
        if (*text < '0' || *text > '9') return false;
    return true;
}

std::uint32_t parsePart(const char* text, std::size_t length) {
    char part[64];
    std::memcpy(part, text, length);
    part[length] = '\0';
    return static_cast<std::uint32_t>(parseDecimal(part));
}

std::uint32_t powerOfTen(std::size_t exponent) {
    std::uint32_t power = 1;
    while (exponent-- > 0) power *= 10u;
    return power;
}

void checkText(const char* text, std::uint32_t choice) {
    std::uint32_t parsed = static_cast<std::uint32_t>(parseDecimal(text));

    // Twenty digits or more may overflow strtoull; wrapping modulo 2^32 agrees below that.
    const char* digits = text[0] == '-' ? text + 1 : text;
    if (allDigits(digits) && std::strlen(digits) < 20) {
        std::uint32_t expected = static_cast<std::uint32_t>(std::strtoull(digits, nullptr, 10));
        if (text[0] == '-') expected = 0u - expected;
        check(parsed == expected, "parseDecimal differs from strtoull");
    }
    // A digit run splits anywhere, except before a '-', which would read as a sign:
    // parse(a b) = parse(a) * 10^|b| + parse(b), modulo 2^32, with the sign applied last.
    std::size_t length = std::strlen(digits);
    if (length < 64 && digits[0] != '-') {
        std::size_t split = choice % (length + 1);
        if (split == length || digits[split] != '-') {
            std::uint32_t magnitude = parsePart(digits, split) * powerOfTen(length - split) +
                                      parsePart(digits + split, length - split);
            check(parsed == (text[0] == '-' ? 0u - magnitude : magnitude), "split parse");
        }
        for (std::size_t i = 0; i < length; ++i)
            if (digits[i] != '-')
                check(parsePart(digits + i, 1) == static_cast<unsigned char>(digits[i] - '0'),
                      "a character is not its own digit");
    }
    // Whatever a text parses to, its canonical form parses to the same 32 bits.
    char canonical[11];
    formatDecimal(parsed, canonical);
    check(static_cast<std::uint32_t>(parseDecimal(canonical)) == parsed, "canonical form");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint32_t value = 0;
    if (size >= 4) {
        std::memcpy(&value, data, 4);
        checkValue(value);
        data += 4;
        size -= 4;
    }
    // The text ends at the first NUL or at the end of the input, in a buffer of its own size so
    // that the sanitizer sees any read past it.
    char* text = static_cast<char*>(std::malloc(size + 1));
    std::memcpy(text, data, size);
    text[size] = '\0';
    checkText(text, value);
    std::free(text);
    return 0;
}
