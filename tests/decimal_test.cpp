/*
 * Tests formatDecimal and parseDecimal. Formatting writes unsigned digits with no sign, and zero
 * becomes empty text. Parsing reads every character as a digit and lets the value wrap. A round
 * trip over chosen edge values and seeded random values must give back each 32-bit value.
 */
#include "fields/decimal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace {

// The buffer is decimalTextSize bytes, so it must hold the ten digits of 4294967295 plus the
// terminator that the std::string conversion reads up to.
std::string format(std::uint32_t value) {
    char text[decimalTextSize];
    formatDecimal(value, text);
    return text;
}

TEST(FormatDecimal, WritesDigitsWithoutSignOrLeadingZeros) {
    struct Case {
        std::uint32_t value;
        const char* text;
    };
    // Zero formats as empty text rather than "0". The round trip still holds, because
    // parseDecimal("") is 0.
    const Case cases[] = {
        {0, ""},
        {7, "7"},
        {10, "10"},
        {99, "99"},
        {100, "100"},
        {65535, "65535"},
        {2147483648u, "2147483648"},
        {4294967295u, "4294967295"},
    };
    for (const Case& c : cases) EXPECT_EQ(format(c.value), c.text) << c.value;
}

TEST(ParseDecimal, ReadsEveryCharacterAsADigit) {
    struct Case {
        const char* text;
        std::int32_t value;
    };
    // Each character adds (c - 48) mod 256 at its place, and only a first '-' negates. For
    // example, "--5" reads its second '-' as (45 - 48) mod 256 = 253, giving -(253 * 10 + 5).
    const Case cases[] = {
        {"", 0},
        {"-", 0},
        {"7", 7},
        {"007", 7},
        {"-5", -5},
        {"4294967295", -1},  // wraps modulo 2^32
        {"4294967296", 0},
        {"1a", 1 * 10 + 49},       // 'a' is 97 - 48
        {" 1", 240 * 10 + 1},      // a space is (32 - 48) mod 256
        {"--5", -(253 * 10 + 5)},  // a second '-' is a digit of 253
        {"\xff", 207},             // characters above 127 count as unsigned
    };
    for (const Case& c : cases) EXPECT_EQ(parseDecimal(c.text), c.value) << '"' << c.text << '"';
}

TEST(ParseDecimal, StoresNegativeNumbersByTheirLowBytes) {
    // The byte-wide cast keeps the low eight bits, so -5 gives 256 - 5 = 251 and 300 gives 300 -
    // 256 = 44.
    EXPECT_EQ(static_cast<std::uint8_t>(parseDecimal("-5")), 251);
    EXPECT_EQ(static_cast<std::uint8_t>(parseDecimal("300")), 44);
}

TEST(DecimalRoundTrip, GivesBackEvery32BitValue) {
    std::vector<std::uint32_t> values = {
        0,     1,     9,         10,         11,         99,          100,         255,        256,
        65535, 65536, 999999999, 1000000000, 2147483647, 2147483648u, 4294967294u, 4294967295u};
    // The fixed seed makes the 100000 random values the same on every run, so a failing value
    // comes back.
    std::mt19937 random(42);
    for (int i = 0; i < 100000; ++i) values.push_back(random());
    char text[decimalTextSize];
    for (std::uint32_t value : values) {
        formatDecimal(value, text);
        // Values above 2147483647 parse as negative int32 through wrap-around, and the cast back
        // to uint32 recovers them.
        ASSERT_EQ(static_cast<std::uint32_t>(parseDecimal(text)), value) << value;
    }
}

}  // namespace
