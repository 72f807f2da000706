// The conversion between the record's code page and UTF-8, and the escaping of text for a
// terminal.
#include "record/code_page.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ui/shown_text.h"

namespace {

std::string toUtf8(const std::string& bytes) {
    char utf8[3 * 256 + 1];
    std::size_t length = codePageToUtf8(bytes.data(), bytes.size(), utf8, sizeof utf8);
    return std::string(utf8, length);
}

CodePageText fromUtf8(const std::string& utf8, std::string* bytes) {
    char converted[256];
    CodePageText result = utf8ToCodePage(utf8.data(), utf8.size(), converted, sizeof converted);
    *bytes = std::string(converted, std::strlen(converted));
    return result;
}

std::string escaped(const std::string& text) {
    char out[256];
    std::size_t length = escapeControlCharacters(text.data(), text.size(), out, sizeof out);
    EXPECT_EQ(length, std::strlen(out));
    return out;
}

struct CodePageTest : ::testing::Test {
    void TearDown() override { selectCodePage(fallbackCodePage); }
};

// Characters known from each code page's published table; a byte it leaves undefined shows as
// Windows' stand-in: the C1 control of the same number below 0xA0, a Private Use Area code
// point from 0xA0.
TEST_F(CodePageTest, BytesAreTheCodePagesCharacters) {
    struct Case {
        unsigned codePage;
        unsigned char byte;
        const char* utf8;
    };
    const Case cases[] = {
        {1252, 0x41, "A"},      {1252, 0x80, "\u20AC"}, {1252, 0x9F, "\u0178"},
        {1252, 0xE9, "\u00E9"}, {1252, 0x81, "\u0081"}, {1252, 0x9D, "\u009D"},
        {1252, 0x1B, "\x1B"},   {1250, 0x8A, "\u0160"}, {1250, 0xE8, "\u010D"},
        {1251, 0xC0, "\u0410"}, {1251, 0xFF, "\u044F"}, {1251, 0x98, "\u0098"},
        {1253, 0xC1, "\u0391"}, {1253, 0xAA, "\uF8F9"}, {1254, 0xF0, "\u011F"},
        {1254, 0xDD, "\u0130"}, {1257, 0xC0, "\u0104"}, {1257, 0xA1, "\uF8FC"},
        {1256, 0xC7, "\u0627"}, {874, 0xA1, "\u0E01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.codePage) + " byte " + std::to_string(c.byte));
        ASSERT_TRUE(selectCodePage(c.codePage));
        EXPECT_EQ(toUtf8(std::string(1, static_cast<char>(c.byte))), c.utf8);
    }
}

TEST_F(CodePageTest, EveryByteComesBackInEveryChoosableCodePage) {
    std::string all;
    for (int byte = 1; byte < 256; ++byte) all += static_cast<char>(byte);
    for (unsigned codePage : choosableCodePages) {
        SCOPED_TRACE(codePage);
        ASSERT_TRUE(selectCodePage(codePage));
        EXPECT_EQ(selectedCodePage(), codePage);
        std::string back;
        CodePageText result = fromUtf8(toUtf8(all), &back);
        EXPECT_EQ(result.refusal, TextRefusal::NotRefused);
        EXPECT_EQ(result.length, 255u);
        EXPECT_EQ(back, all);
    }
}

TEST_F(CodePageTest, TextThatTheCodePageCannotHoldIsRefusedAtItsFirstCharacter) {
    struct Case {
        unsigned codePage;
        std::string utf8;
        TextRefusal refusal;
        std::uint32_t refused;
        std::size_t length;  // bytes converted before the refusal
    };
    const Case cases[] = {
        {1252, "Zo\u03A9e", TextRefusal::NotInCodePage, 0x03A9, 2},
        {1252, "\u0080", TextRefusal::NotInCodePage, 0x80, 0},  // 0x80 is the euro sign
        {1252, "\U0001F600", TextRefusal::NotInCodePage, 0x1F600, 0},
        {1251, "\u00E9", TextRefusal::NotInCodePage, 0xE9, 0},
        {1252, "ab\xC3", TextRefusal::NotUtf8, 0xC3, 2},            // cut short
        {1252, "\xC0\xAF", TextRefusal::NotUtf8, 0xC0, 0},          // overlong '/'
        {1252, "\xED\xA0\x80", TextRefusal::NotUtf8, 0xED, 0},      // a surrogate
        {1252, "\xF4\x90\x80\x80", TextRefusal::NotUtf8, 0xF4, 0},  // past U+10FFFF
        {1252, "\x80", TextRefusal::NotUtf8, 0x80, 0},              // a continuation alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        ASSERT_TRUE(selectCodePage(c.codePage));
        std::string bytes;
        CodePageText result = fromUtf8(c.utf8, &bytes);
        EXPECT_EQ(result.refusal, c.refusal);
        EXPECT_EQ(result.refused, c.refused);
        EXPECT_EQ(result.length, c.length);
    }
    ASSERT_TRUE(selectCodePage(1252));
    std::string bytes;
    char reason[128];
    describeRefusal(fromUtf8("Zo\u03A9", &bytes), reason, sizeof reason);
    EXPECT_STREQ(reason, "\"\u03A9\" (U+03A9) is not a character of code page 1252");
    describeRefusal(fromUtf8("\u0085", &bytes), reason, sizeof reason);
    EXPECT_STREQ(reason, "\"\\u0085\" (U+0085) is not a character of code page 1252");
}

TEST_F(CodePageTest, ConversionsCutToTheBufferAndTellTheWholeLength) {
    char small[4];
    EXPECT_EQ(codePageToUtf8("\xE9\xE9\xE9", 3, small, sizeof small), 6u);
    EXPECT_STREQ(small, "\u00E9\xC3");  // cut, still terminated
    char bytes[3];
    CodePageText result = utf8ToCodePage("\u00E9\u00E9\u00E9\u00E9", 8, bytes, sizeof bytes);
    EXPECT_EQ(result.length, 4u);
    EXPECT_STREQ(bytes, "\xE9\xE9");
    EXPECT_EQ(utf8ToCodePage("abc", 3, nullptr, 0).length, 3u);
}

TEST_F(CodePageTest, TheOptionComesBeforeTheEnvironmentAndBothAreChecked) {
    struct Case {
        const char* option;
        const char* environment;
        bool chosen;
        unsigned codePage;  // selected afterwards
        const char* reason;
    };
    const Case cases[] = {
        {"1251", "1253", true, 1251, ""},
        {nullptr, "1253", true, 1253, ""},
        {nullptr, "", true, 1252, ""},  // set but empty: not set
        {nullptr, nullptr, true, 1252, ""},
        {"1250x", "1251", false, 1257,
         "--codepage: \"1250x\" is not a code page that can be chosen; choose one of 874, 1250, "
         "1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258"},
        {"", nullptr, false, 1257, "--codepage: \"\" is not a code page"},
        {nullptr, "437", false, 1257, "ORVANDEL_CODEPAGE: \"437\" is not a code page"},
        {"99999999999", nullptr, false, 1257, "--codepage: \"99999999999\" is not a code page"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option ? c.option : "-") + " " +
                     (c.environment ? c.environment : "-"));
        ASSERT_TRUE(selectCodePage(1257));
        char reason[256] = "";
        EXPECT_EQ(chooseCodePage(c.option, c.environment, reason, sizeof reason), c.chosen);
        EXPECT_EQ(selectedCodePage(), c.codePage);
        EXPECT_EQ(std::string(reason).rfind(c.reason, 0), 0u) << reason;
    }
}

TEST(ShownText, ControlCharactersAndBytesThatAreNotUtf8AreEscaped) {
    struct Case {
        std::string text, expected;
    };
    const Case cases[] = {
        {"Aldric Thornvale", "Aldric Thornvale"},
        {"a\x1B[31mb", "a\\x1b[31mb"},
        {"line\nbreak\ttab\r", "line\\x0abreak\\x09tab\\x0d"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"del\x7F", "del\\x7f"},
        {"c1 \u0085 \u009B \u0080", "c1 \\u0085 \\u009b \\u0080"},
        {"\u00A0\u00E9\u20AC\u0410", "\u00A0\u00E9\u20AC\u0410"},  // printable: kept
        {"bad \xFF\xC3 end", "bad \\xff\\xc3 end"},
        {"\\x1b", "\\x1b"},  // a backslash stays itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(escaped(c.text), c.expected);
    }
    char cut[5];
    EXPECT_EQ(escapeControlCharacters("\x1B\x1B", 2, cut, sizeof cut), 8u);
    EXPECT_STREQ(cut, "\\x1b");
}

}  // namespace
