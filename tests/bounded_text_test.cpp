#include "text/bounded_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Appending to a buffer of a given size: what fits, cut before a character that does not.
TEST(BoundedText, KeepsWithinItsBufferAndCutsBetweenCharacters) {
    struct Case {
        std::size_t size;  // of the buffer, NUL included
        std::string first, second;
        std::size_t limit;  // of the second
        std::string expected;
        bool secondWhole;
    };
    const Case cases[] = {
        {16, "Cannot ", "save", SIZE_MAX, "Cannot save", true},
        {8, "abc", "defgh", SIZE_MAX, "abcdefg", false},
        {8, "abc", "defg", SIZE_MAX, "abcdefg", true},
        {6, "ab", "\xC3\xA9\xC3\xA9", SIZE_MAX, "ab\xC3\xA9", false},  // 2-byte: 1 of 2 fits
        {7, "ab", "\xE2\x82\xAC\xE2\x82\xAC", SIZE_MAX, "ab\xE2\x82\xAC", false},
        {8, "a", "\xF0\x9F\x8E\xB2\xF0\x9F\x8E\xB2", SIZE_MAX, "a\xF0\x9F\x8E\xB2", false},
        {64, "", "x\xF0\x9F\x8E\xB2y", 4, "x", false},   // the limit, too, falls between
        {64, "", "\xE9\xE9\xE9", 2, "\xE9\xE9", false},  // not UTF-8: cut where asked
        {64, "", "a\x80\x80\x80\x80", 3, "a\x80\x80", false},
        {1, "", "anything", SIZE_MAX, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first + "|" + c.second + " into " + std::to_string(c.size));
        std::string buffer(c.size + 8, '#');  // bytes past `size` must stay as they are
        BoundedText text = startText(buffer.data(), c.size);
        appendText(text, c.first.c_str());
        EXPECT_EQ(appendText(text, c.second.c_str(), c.limit), c.secondWhole);
        EXPECT_EQ(std::string(buffer.c_str()), c.expected);
        EXPECT_EQ(text.length, c.expected.size());
        EXPECT_EQ(buffer.substr(c.size), std::string(8, '#'));
    }
}

TEST(BoundedText, AppendsANumberWholeOrNotAtAll) {
    char buffer[8];
    BoundedText text = startText(buffer, sizeof buffer);
    EXPECT_TRUE(appendNumber(text, 0));
    EXPECT_TRUE(appendNumber(text, 4095));
    EXPECT_STREQ(buffer, "04095");
    EXPECT_FALSE(appendNumber(text, 123));
    EXPECT_STREQ(buffer, "04095");
    EXPECT_TRUE(appendNumber(text, 12));
    EXPECT_STREQ(buffer, "0409512");

    char wide[24];
    text = startText(wide, sizeof wide);
    EXPECT_TRUE(appendNumber(text, UINT64_MAX));
    EXPECT_STREQ(wide, "18446744073709551615");
}

}  // namespace
