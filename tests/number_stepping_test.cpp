#include "ui/number_stepping.h"

#include <gtest/gtest.h>

#include <string>

#include "binding/decimal.h"

namespace {

constexpr int acWidth = 40;      // limit 100
constexpr int pointsWidth = 56;  // limit 10^4
constexpr int expWidth = 80;     // limit 10^7

TEST(SteppedNumberText, StaysWithinTheRangeTheFieldWidthAllows) {
    struct Case {
        const char* shown;
        int width;
        std::uintptr_t code;
        const char* result;
    };
    const Case cases[] = {
        {"99", acWidth, scrollLineUp, "99"},  // the top stays
        {"99", acWidth, scrollLineDown, "98"},
        {"1", pointsWidth, scrollLineDown, "1"},  // never 0
        {"100", acWidth, scrollLineDown, "99"},   // exactly the limit steps below it
        {"150", acWidth, scrollLineDown, "150"},  // above the limit neither arrow moves it
        {"150", acWidth, scrollLineUp, "150"},
        {"007", acWidth, scrollEnd, "7"},  // rewritten in canonical form
        {"007", acWidth, scrollLineUp, "8"},
        {"", acWidth, scrollLineUp, "1"},
        {"", acWidth, scrollLineDown, ""},
        {"0", acWidth, scrollEnd, ""},
        {"1234", acWidth, scrollLineUp, "123"},  // only the first n - 2 characters count
        {"1005", acWidth, scrollLineDown, "99"},
        {"1005", acWidth, scrollLineUp, "100"},
        {"9999", pointsWidth, scrollLineUp, "9999"},
        {"9998", pointsWidth, scrollLineUp, "9999"},
        {"9999999", expWidth, scrollLineUp, "9999999"},
        {"123456789", expWidth, scrollEnd, "12345678"},
        {"5", acWidth, 2, "5"},  // page and thumb codes step by 0
        {"5", acWidth, 5, "5"},
        {"-5", acWidth, scrollLineUp, "4294967291"},  // a pasted sign: the step is undone
        {"4294967291", acWidth, scrollEnd, "429"},    // and the end-of-scroll cuts it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.shown) + " width " + std::to_string(c.width) + " code " +
                     std::to_string(c.code));
        EXPECT_STREQ(steppedNumberText(c.shown, c.width, c.code), c.result);
    }
}

TEST(SteppedNumberText, MayStepTheScratchTextInPlace) {
    formatDecimal(41, scratchText);
    EXPECT_STREQ(steppedNumberText(scratchText, acWidth, scrollLineUp), "42");
}

TEST(SteppingTextSize, LeavesRoomForNMinusTwoCharactersAndNeverMoreThanScratchText) {
    EXPECT_EQ(steppingTextSize(acWidth), 4u);
    EXPECT_EQ(steppingTextSize(pointsWidth), 6u);
    EXPECT_EQ(steppingTextSize(expWidth), 9u);
    EXPECT_EQ(steppingTextSize(2000), scratchTextSize);
    EXPECT_EQ(steppingTextSize(0), 1u);
}

}  // namespace
