// The conversion of paths between UTF-8 and UTF-16 that the Windows programs use at every system
// call, and the hash that keeps Windows' case-blind save identities together; checked here on
// char16_t, against iconv where a reference helps.
#include "record/unicode_path.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "history/history_entries.h"

namespace {

// `input` in `to` from `from`, through iconv.
std::string iconvConvert(const char* to, const char* from, const std::string& input) {
    iconv_t converter = iconv_open(to, from);
    EXPECT_NE(converter, reinterpret_cast<iconv_t>(-1));
    std::string output(input.size() * 2 + 16, '\0');
    char* in = const_cast<char*>(input.data());
    char* out = output.data();
    std::size_t inLeft = input.size(), outLeft = output.size();
    EXPECT_NE(iconv(converter, &in, &inLeft, &out, &outLeft), static_cast<std::size_t>(-1));
    iconv_close(converter);
    output.resize(output.size() - outLeft);
    return output;
}

std::u16string toUtf16(const std::string& utf8, UnicodeText* result,
                       NotUnicode invalid = NotUnicode::Refuse) {
    std::vector<char16_t> wide(utf8.size() + 1);
    std::size_t length = 0;
    *result = utf16FromUtf8(utf8.c_str(), wide.data(), wide.size(), &length, invalid);
    return std::u16string(wide.data(), length);
}

std::string toUtf8(const std::u16string& wide, UnicodeText* result,
                   NotUnicode invalid = NotUnicode::Refuse) {
    std::vector<char> utf8(3 * wide.size() + 1);
    std::size_t length = 0;
    *result = utf8FromUtf16(wide.c_str(), utf8.data(), utf8.size(), &length, invalid);
    return std::string(utf8.data(), length);
}

// Every scalar value but U+0000, in order, in UTF-32LE.
std::string everyScalarValue() {
    std::string text;
    for (std::uint32_t point = 1; point <= 0x10FFFF; ++point) {
        if (point >= 0xD800 && point <= 0xDFFF) continue;
        for (int shift = 0; shift < 32; shift += 8) text += static_cast<char>(point >> shift);
    }
    return text;
}

TEST(UnicodePath, EveryCharacterConvertsAsIconvConvertsIt) {
    const std::string utf32 = everyScalarValue();
    const std::string utf8 = iconvConvert("UTF-8", "UTF-32LE", utf32);
    const std::string utf16 = iconvConvert("UTF-16LE", "UTF-32LE", utf32);
    UnicodeText result;
    std::u16string wide = toUtf16(utf8, &result);
    ASSERT_EQ(result, UnicodeText::Converted);
    ASSERT_EQ(wide.size() * 2, utf16.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        char16_t expected =
            static_cast<char16_t>(static_cast<unsigned char>(utf16[2 * i]) |
                                  static_cast<unsigned char>(utf16[2 * i + 1]) << 8);
        ASSERT_EQ(wide[i], expected) << "unit " << i;
    }
    EXPECT_TRUE(isUtf8(utf8.c_str()));
    std::string back = toUtf8(wide, &result);
    EXPECT_EQ(result, UnicodeText::Converted);
    EXPECT_TRUE(back == utf8);
}

// Paths as a user names them, both ways.
TEST(UnicodePath, PathsConvertBothWays) {
    const struct {
        const char* utf8;
        std::u16string utf16;
    } cases[] = {
        {"C:\\Games\\hero.sav", u"C:\\Games\\hero.sav"},
        {"\xCE\xA9mega.sav", u"\u03A9mega.sav"},
        {"\xE6\x97\xA5\xE6\x9C\xAC\\a.sav", u"\u65E5\u672C\\a.sav"},
        {"\xF0\x9F\x90\x89.sav", u"\U0001F409.sav"},  // a pair of surrogates
        {"\xEF\xBF\xBD", u"\uFFFD"},
        {"", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        UnicodeText result;
        EXPECT_TRUE(toUtf16(c.utf8, &result) == c.utf16);
        EXPECT_EQ(result, UnicodeText::Converted);
        EXPECT_EQ(toUtf8(c.utf16, &result), c.utf8);
        EXPECT_EQ(result, UnicodeText::Converted);
    }
}

// What is not UTF-8 is refused, never replaced: two names must not become one file.
TEST(UnicodePath, BytesThatAreNotUtf8AreRefused) {
    const char* const refused[] = {
        "a\x80.sav",                 // a continuation byte alone
        "\xC0\xAF",                  // an overlong '/'
        "\xC1\xBF",                  // overlong
        "\xE0\x80\xAF",              // overlong in three bytes
        "\xF0\x80\x80\xAF",          // overlong in four
        "\xED\xA0\x80",              // a surrogate, U+D800
        "\xED\xBF\xBF",              // U+DFFF
        "\xF4\x90\x80\x80",          // past U+10FFFF
        "\xF5\x80\x80\x80",          // a lead byte that no character has
        "\xCE",                      // cut short at the end
        "\xE6\x97.sav",              // cut short before more text
        "\xFF",                      //
        "hero\xE9.sav",              // 1252's é, as a history written before paths were UTF-8
        "\xED\xA0\xBD\xED\xB0\x89",  // a pair of surrogates each in three bytes (CESU-8)
    };
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        UnicodeText result;
        toUtf16(text, &result);
        EXPECT_EQ(result, UnicodeText::NotUnicode);
        EXPECT_FALSE(isUtf8(text));
        // Replaced, each byte that begins no character becomes U+FFFD.
        std::u16string shown = toUtf16(text, &result, NotUnicode::Replace);
        EXPECT_EQ(result, UnicodeText::Converted);
        EXPECT_NE(shown.find(u'\uFFFD'), std::u16string::npos);
    }
    // The last bytes that are still UTF-8.
    for (const char* text : {"\x7F", "\xC2\x80", "\xDF\xBF", "\xE0\xA0\x80", "\xED\x9F\xBF",
                             "\xEE\x80\x80", "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(isUtf8(text));
    }
}

TEST(UnicodePath, AnUnpairedSurrogateIsRefusedOrKeptAsGiven) {
    const std::u16string unpaired[] = {
        std::u16string(u"a") + char16_t(0xD800) + u".sav",       // a high one, then no low one
        std::u16string(u"a") + char16_t(0xDC00) + u".sav",       // a low one alone
        std::u16string(u"a") + char16_t(0xDBFF),                 // a high one at the end
        std::u16string(1, char16_t(0xDC00)) + char16_t(0xD800),  // the pair in the wrong order
    };
    for (const std::u16string& wide : unpaired) {
        UnicodeText result;
        toUtf8(wide, &result);
        EXPECT_EQ(result, UnicodeText::NotUnicode);
        // Kept, it comes back as bytes that a path's conversion refuses.
        std::string kept = toUtf8(wide, &result, NotUnicode::Keep);
        EXPECT_EQ(result, UnicodeText::Converted);
        EXPECT_FALSE(isUtf8(kept.c_str()));
        toUtf16(kept, &result);
        EXPECT_EQ(result, UnicodeText::NotUnicode);
        // Replaced, it shows as U+FFFD.
        std::string shown = toUtf8(wide, &result, NotUnicode::Replace);
        EXPECT_NE(shown.find("\xEF\xBF\xBD"), std::string::npos);
        EXPECT_TRUE(isUtf8(shown.c_str()));
    }
}

// What does not fit is TooLong, cut at a whole character, never in the middle of a pair.
TEST(UnicodePath, WhatDoesNotFitIsTooLong) {
    char16_t wide[4];
    std::size_t length = 0;
    EXPECT_EQ(utf16FromUtf8("abc", wide, 4, &length), UnicodeText::Converted);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(utf16FromUtf8("abcd", wide, 4, &length), UnicodeText::TooLong);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(wide[3], 0);
    EXPECT_EQ(utf16FromUtf8("ab\xF0\x9F\x90\x89", wide, 4, &length), UnicodeText::TooLong);
    EXPECT_EQ(length, 2u);
    char utf8[4];
    EXPECT_EQ(utf8FromUtf16(u"\u03A9\u03A9", utf8, 4, &length), UnicodeText::TooLong);
    EXPECT_EQ(length, 2u);
    EXPECT_STREQ(utf8, "\xCE\xA9");
    EXPECT_EQ(utf8FromUtf16(u"ab", utf8, 0, &length), UnicodeText::TooLong);
}

// Paths that differ only in the case of their letters share a hash, beyond ASCII too, so that a
// table of saves finds what Windows' comparison takes for one save.
TEST(UnicodePath, PathsThatDifferInCaseShareTheirCaseBlindHash) {
    const struct {
        const char* a;
        const char* b;
    } sameHash[] = {
        {"C:\\Saved Games\\Hero.sav", "c:\\SAVED GAMES\\hERO.SAV"},
        {"C:\\\xCE\xA9MEGA.SAV", "c:\\\xCF\x89mega.sav"},  // ΩMEGA and ωmega
        {"C:\\h\xC3\x89ro.sav", "C:\\h\xC3\xA9ro.sav"},    // É and é
        {"C:\\\xC8\xBA.sav", "C:\\\xE2\xB1\xA5.sav"},      // Ⱥ and ⱥ: two bytes and three
        {"C:\\\xC4\xB1.sav", "C:\\I.sav"},                 // ı, which folds to I
        {"C:\\\xC5\xBF.sav", "C:\\s.sav"},                 // ſ, which folds to S
        {"C:\\\xF0\x90\x90\x80.sav", "C:\\\xF0\x90\x90\xA8.sav"},  // Deseret, beyond one unit
    };
    for (const auto& c : sameHash) {
        SCOPED_TRACE(std::string(c.a) + " | " + c.b);
        EXPECT_EQ(caseBlindSaveHash(c.a), caseBlindSaveHash(c.b));
    }
    // It still tells files apart by what no folding changes.
    EXPECT_NE(caseBlindSaveHash("C:\\Games\\hero1.sav"), caseBlindSaveHash("C:\\Games\\hero2.sav"));
    EXPECT_NE(caseBlindSaveHash("C:\\Games\\hero.sav"), caseBlindSaveHash("C:\\Games\\hera.sav"));
    EXPECT_NE(caseBlindSaveHash("C:\\\xCE\xA9.sav"), caseBlindSaveHash("C:\\\xCE\xA9\xCE\xA9.sav"));
}

}  // namespace
