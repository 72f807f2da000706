// What a form field takes from a paste, held to what typing takes.
#include "form/field_input.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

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

}  // namespace
