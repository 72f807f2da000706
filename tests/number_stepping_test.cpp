#include "ui/number_stepping.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "binding/decimal.h"
#include "ui/field_input.h"

namespace {

constexpr int acWidth = 40;      // limit 100
constexpr int pointsWidth = 56;  // limit 10^4
constexpr int expWidth = 80;     // limit 10^7

TEST(SteppedNumberText, StaysWithinTheRangeTheFieldWidthAllows) {
    struct Case {
        const char* shown;
        int width;
        NumberStep code;
        const char* result;
    };
    const Case cases[] = {
        {"99", acWidth, NumberStep::Up, "99"},  // the top stays
        {"99", acWidth, NumberStep::Down, "98"},
        {"1", pointsWidth, NumberStep::Down, "1"},  // never 0
        {"100", acWidth, NumberStep::Down, "99"},   // exactly the limit steps below it
        {"150", acWidth, NumberStep::Down, "150"},  // above the limit neither arrow moves it
        {"150", acWidth, NumberStep::Up, "150"},
        {"007", acWidth, NumberStep::Rewrite, "7"},  // rewritten in canonical form
        {"007", acWidth, NumberStep::Up, "8"},
        {"", acWidth, NumberStep::Up, "1"},
        {"", acWidth, NumberStep::Down, ""},
        {"0", acWidth, NumberStep::Rewrite, ""},
        {"1234", acWidth, NumberStep::Up, "123"},  // only the first n - 2 characters count
        {"1005", acWidth, NumberStep::Down, "99"},
        {"1005", acWidth, NumberStep::Up, "100"},
        {"9999", pointsWidth, NumberStep::Up, "9999"},
        {"9998", pointsWidth, NumberStep::Up, "9999"},
        {"9999999", expWidth, NumberStep::Up, "9999999"},
        {"123456789", expWidth, NumberStep::Rewrite, "12345678"},
        {"-5", acWidth, NumberStep::Up, "4294967291"},        // a pasted sign: the step is undone
        {"4294967291", acWidth, NumberStep::Rewrite, "429"},  // and the end-of-scroll cuts it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.shown) + " width " + std::to_string(c.width) + " step " +
                     std::to_string(static_cast<int>(c.code)));
        EXPECT_STREQ(steppedNumberText(c.shown, c.width, c.code), c.result);
    }
}

TEST(SteppedNumberText, MayStepTheScratchTextInPlace) {
    formatDecimal(41, scratchText);
    EXPECT_STREQ(steppedNumberText(scratchText, acWidth, NumberStep::Up), "42");
}

TEST(SteppingTextSize, LeavesRoomForNMinusTwoCharactersAndNeverMoreThanScratchText) {
    EXPECT_EQ(steppingTextSize(acWidth), 4u);
    EXPECT_EQ(steppingTextSize(pointsWidth), 6u);
    EXPECT_EQ(steppingTextSize(expWidth), 9u);
    EXPECT_EQ(steppingTextSize(2000), decimalTextSize);
    EXPECT_EQ(steppingTextSize(0), 1u);
}

}  // namespace

TEST(FieldInput, APasteIsHeldToWhatTypingTakes) {
    struct Case {
        const char* pasted;
        bool number;            // a number field takes it
        bool name;              // the name field takes it...
        std::size_t nameTakes;  // ...this many bytes of it
    };
    const Case cases[] = {
        {"12", true, true, 2},
        {"12abc", false, true, 5},
        {" 7", false, true, 2},
        {"-5", false, true, 2},
        {"", false, true, 0},
        {"Mira\nof the North", false, true, 4},
        {"Mira\r\nx", false, true, 4},
        {"Mi\tra", false, false, 0},
        {"Mira\x1b[2J", false, false, 0},
        {"Mira\x7f", false, false, 0},
        {"Zo\xC3\xAB", false, true, 4},  // letters beyond ASCII are not control characters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pasted);
        std::size_t length = std::strlen(c.pasted), taken = 99;
        EXPECT_EQ(numberFieldTakesPaste(c.pasted, length), c.number);
        EXPECT_EQ(nameFieldTakesPaste(c.pasted, length, &taken), c.name);
        EXPECT_EQ(taken, c.nameTakes);
    }
}
