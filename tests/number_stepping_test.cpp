#include "form/number_stepping.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fields/decimal.h"

namespace {

constexpr int acDigits = 2;      // limit 100
constexpr int pointsDigits = 4;  // limit 10^4
constexpr int expDigits = 7;     // limit 10^7
constexpr int widestDigits = 9;  // the most a field may have: limit 10^9

TEST(SteppedNumberText, StaysWithinTheRangeOfTheFieldsDigits) {
    struct Case {
        const char* shown;
        int digits;
        NumberStep code;
        const char* result;
    };
    const Case cases[] = {
        {"99", acDigits, NumberStep::Up, "99"},  // the top stays
        {"99", acDigits, NumberStep::Down, "98"},
        {"1", pointsDigits, NumberStep::Down, "1"},  // never 0
        {"100", acDigits, NumberStep::Down, "99"},   // exactly the limit steps below it
        {"150", acDigits, NumberStep::Down, "150"},  // above the limit neither arrow moves it
        {"150", acDigits, NumberStep::Up, "150"},
        {"007", acDigits, NumberStep::Rewrite, "7"},  // rewritten in canonical form
        {"007", acDigits, NumberStep::Up, "8"},
        {"", acDigits, NumberStep::Up, "1"},
        {"", acDigits, NumberStep::Down, ""},
        {"0", acDigits, NumberStep::Rewrite, ""},
        {"1234", acDigits, NumberStep::Up, "123"},  // only the first digits + 1 characters count
        {"1005", acDigits, NumberStep::Down, "99"},
        {"1005", acDigits, NumberStep::Up, "100"},
        {"9999", pointsDigits, NumberStep::Up, "9999"},
        {"9998", pointsDigits, NumberStep::Up, "9999"},
        {"9999999", expDigits, NumberStep::Up, "9999999"},
        {"123456789", expDigits, NumberStep::Rewrite, "12345678"},
        {"-5", acDigits, NumberStep::Up, "4294967291"},        // a pasted sign: the step is undone
        {"4294967291", acDigits, NumberStep::Rewrite, "429"},  // and the end-of-scroll cuts it
        {"999999999", widestDigits, NumberStep::Up, "999999999"},
        {"999999998", widestDigits, NumberStep::Up, "999999999"},
        {"1000000000", widestDigits, NumberStep::Down, "999999999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.shown) + " digits " + std::to_string(c.digits) + " step " +
                     std::to_string(static_cast<int>(c.code)));
        char stepped[decimalTextSize];
        EXPECT_EQ(steppedNumberText(c.shown, c.digits, c.code, stepped), stepped);
        EXPECT_STREQ(stepped, c.result);
    }
}

TEST(SteppedNumberText, MayStepItsTextInPlace) {
    char text[decimalTextSize];
    formatDecimal(41, text);
    EXPECT_STREQ(steppedNumberText(text, acDigits, NumberStep::Up, text), "42");
    // Read before written: a text longer than the field reads is cut, not mixed with the result.
    std::strcpy(text, "12345678901");
    EXPECT_STREQ(steppedNumberText(text, acDigits, NumberStep::Down, text), "123");
}

TEST(SteppingTextSize, LeavesRoomForDigitsAndOneMoreAndNeverMoreThanADecimalText) {
    EXPECT_EQ(steppingTextSize(acDigits), 4u);
    EXPECT_EQ(steppingTextSize(pointsDigits), 6u);
    EXPECT_EQ(steppingTextSize(expDigits), 9u);
    EXPECT_EQ(steppingTextSize(2000 / 8 - 3), decimalTextSize);  // what 2000 pixels once gave
    EXPECT_EQ(steppingTextSize(0 / 8 - 3), 1u);                  // and what 0 pixels gave
}

}  // namespace
