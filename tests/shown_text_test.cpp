// The escaping of text for a terminal and a message box.
#include "text/shown_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Escapes into a 256-byte buffer and checks that the returned length matches the NUL-terminated
// text written, so every case below must escape to fewer than 256 bytes.
std::string escaped(const std::string& text) {
    char out[256];
    std::size_t length = escapeControlCharacters(text.data(), text.size(), out, sizeof out);
    EXPECT_EQ(length, std::strlen(out));
    return out;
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
    // Each ESC escapes to 4 bytes, 8 in total. Five bytes hold only the first escape and its NUL,
    // yet the return is the full 8.
    char cut[5];
    EXPECT_EQ(escapeControlCharacters("\x1B\x1B", 2, cut, sizeof cut), 8u);
    EXPECT_STREQ(cut, "\\x1b");
}

}  // namespace
