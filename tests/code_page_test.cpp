// The conversion between the record's code page and UTF-8, and the escaping of text for a
// terminal.
#include "text/code_page.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <set>
#include <string>

#include "text/shown_text.h"

namespace {

// The code page that toUtf8 and fromUtf8 convert in; a test picks one with useCodePage.
const CodePage* testedCodePage = &defaultCodePage();

bool useCodePage(unsigned number) {
    const CodePage* found = findCodePage(number);
    if (found) testedCodePage = found;
    return found != nullptr;
}

std::string toUtf8(const std::string& bytes) {
    char utf8[3 * 256 + 1];
    std::size_t length =
        codePageToUtf8(*testedCodePage, bytes.data(), bytes.size(), utf8, sizeof utf8);
    return std::string(utf8, length);
}

CodePageText fromUtf8(const std::string& utf8, std::string* bytes) {
    char converted[256];
    CodePageText result = utf8ToCodePage(*testedCodePage, TextSource::Stored, utf8.data(),
                                         utf8.size(), converted, sizeof converted);
    *bytes = std::string(converted, std::strlen(converted));
    return result;
}

struct CodePageTest : ::testing::Test {
    void TearDown() override { useCodePage(fallbackCodePage); }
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
        ASSERT_TRUE(useCodePage(c.codePage));
        EXPECT_EQ(toUtf8(std::string(1, static_cast<char>(c.byte))), c.utf8);
    }
}

TEST_F(CodePageTest, EveryByteComesBackInEveryChoosableCodePage) {
    std::string all;
    for (int byte = 1; byte < 256; ++byte) all += static_cast<char>(byte);
    for (unsigned codePage : choosableCodePages) {
        SCOPED_TRACE(codePage);
        ASSERT_TRUE(useCodePage(codePage));
        EXPECT_EQ(testedCodePage->number, codePage);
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
        ASSERT_TRUE(useCodePage(c.codePage));
        std::string bytes;
        CodePageText result = fromUtf8(c.utf8, &bytes);
        EXPECT_EQ(result.refusal, c.refusal);
        EXPECT_EQ(result.refused, c.refused);
        EXPECT_EQ(result.length, c.length);
    }
    ASSERT_TRUE(useCodePage(1252));
    std::string bytes;
    char reason[128];
    describeRefusal(fromUtf8("Zo\u03A9", &bytes), reason, sizeof reason);
    EXPECT_STREQ(reason, "\"\u03A9\" (U+03A9) is not a character of code page 1252");
    describeRefusal(fromUtf8("\u0085", &bytes), reason, sizeof reason);
    EXPECT_STREQ(reason, "\"\\u0085\" (U+0085) is not a character of code page 1252");
}

TEST_F(CodePageTest, ConversionsCutToTheBufferAndTellTheWholeLength) {
    char small[4];
    const CodePage& western = defaultCodePage();
    EXPECT_EQ(codePageToUtf8(western, "\xE9\xE9\xE9", 3, small, sizeof small), 6u);
    EXPECT_STREQ(small, "\u00E9\xC3");  // cut, still terminated
    char bytes[3];
    CodePageText result = utf8ToCodePage(western, TextSource::Stored, "\u00E9\u00E9\u00E9\u00E9", 8,
                                         bytes, sizeof bytes);
    EXPECT_EQ(result.length, 4u);
    EXPECT_STREQ(bytes, "\xE9\xE9");
    EXPECT_EQ(utf8ToCodePage(western, TextSource::Given, "abc", 3, nullptr, 0).length, 3u);
}

TEST_F(CodePageTest, TheOptionComesBeforeTheEnvironmentAndBothAreChecked) {
    struct Case {
        const char* option;
        const char* environment;
        unsigned codePage;  // chosen; 0 for none
        const char* reason;
    };
    const Case cases[] = {
        {"1251", "1253", 1251, ""},
        {nullptr, "1253", 1253, ""},
        {nullptr, "", 1252, ""},  // set but empty: not set
        {nullptr, nullptr, 1252, ""},
        {"1250x", "1251", 0,
         "--codepage: \"1250x\" is not a code page that can be chosen; choose one of 874, 1250, "
         "1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258"},
        {"", nullptr, 0, "--codepage: \"\" is not a code page"},
        {nullptr, "437", 0, "ORVANDEL_CODEPAGE: \"437\" is not a code page"},
        {"99999999999", nullptr, 0, "--codepage: \"99999999999\" is not a code page"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option ? c.option : "-") + " " +
                     (c.environment ? c.environment : "-"));
        char reason[256] = "";
        const CodePageChoice choice = chooseCodePage(c.option, c.environment, fallbackCodePage);
        const CodePage* chosen = choice.codePage;
        if (!chosen) describeCodePageChoice(choice, "--codepage", reason, sizeof reason);
        EXPECT_EQ(chosen ? chosen->number : 0u, c.codePage);
        EXPECT_EQ(std::string(reason).rfind(c.reason, 0), 0u) << reason;
    }
}

// The code point that glibc's iconv gives `byte` alone in code page `number`, or -1 when it
// leaves the byte undefined.
long glibcCodePoint(unsigned number, unsigned char byte) {
    char name[16];
    std::snprintf(name, sizeof name, "CP%u", number);
    iconv_t converter = iconv_open("WCHAR_T", name);
    EXPECT_NE(converter, reinterpret_cast<iconv_t>(-1)) << name;
    if (converter == reinterpret_cast<iconv_t>(-1)) return -1;
    char in = static_cast<char>(byte);
    wchar_t out[2] = {};
    char* inAt = &in;
    char* outAt = reinterpret_cast<char*>(out);
    std::size_t inLeft = 1, outLeft = sizeof out;
    long codePoint = -1;
    if (iconv(converter, &inAt, &inLeft, &outAt, &outLeft) != static_cast<std::size_t>(-1)) {
        iconv(converter, nullptr, nullptr, &outAt, &outLeft);  // 1258 holds a letter back
        EXPECT_EQ(sizeof out - outLeft, sizeof out[0]) << name << " byte " << unsigned(byte);
        codePoint = static_cast<long>(out[0]);
    }
    iconv_close(converter);
    return codePoint;
}

// Each compiled table is glibc's, byte by byte, except where Windows (the game's platform)
// differs; every byte that glibc leaves undefined is a stand-in.
TEST(CodePageTables, AreGlibcsWhereWindowsAgrees) {
    struct WindowsDiffers {
        unsigned codePage;
        unsigned char byte;
        std::uint16_t codePoint;
    };
    const WindowsDiffers differences[] = {
        {1255, 0xCA, 0x05BA},  // HEBREW POINT HOLAM HASER FOR VAV; undefined in glibc
    };
    ASSERT_EQ(sizeof codePageTables / sizeof codePageTables[0], codePageCount);
    for (std::size_t i = 0; i < codePageCount; ++i) {
        const CodePage& codePage = codePageTables[i];
        EXPECT_EQ(codePage.number, choosableCodePages[i]);
        for (unsigned byte = 0x80; byte < 0x100; ++byte) {
            SCOPED_TRACE(std::to_string(codePage.number) + " byte " + std::to_string(byte));
            const CodePageByte& compiled = codePage.high[byte - 0x80];
            long expected = glibcCodePoint(codePage.number, static_cast<unsigned char>(byte));
            for (const WindowsDiffers& difference : differences)
                if (difference.codePage == codePage.number && difference.byte == byte)
                    expected = difference.codePoint;
            if (expected < 0) {
                EXPECT_EQ(compiled.meaning, ByteMeaning::StandIn);
            } else {
                EXPECT_EQ(compiled.meaning, ByteMeaning::Character);
                EXPECT_EQ(compiled.codePoint, expected);
            }
        }
    }
}

// A stand-in is unique in its code page and no character of it: the C1 control of the byte's
// own number below 0xA0, a Private Use Area code point from 0xA0.
TEST(CodePageTables, StandInsAreNoCharacterOfTheirCodePage) {
    for (const CodePage& codePage : codePageTables) {
        SCOPED_TRACE(codePage.number);
        std::set<std::uint16_t> seen;
        for (unsigned byte = 0x80; byte < 0x100; ++byte) {
            const CodePageByte& meaning = codePage.high[byte - 0x80];
            EXPECT_TRUE(seen.insert(meaning.codePoint).second) << "byte " << byte;
            if (meaning.meaning != ByteMeaning::StandIn) continue;
            if (byte < 0xA0)
                EXPECT_EQ(meaning.codePoint, byte);
            else
                EXPECT_TRUE(meaning.codePoint >= 0xE000 && meaning.codePoint <= 0xF8FF)
                    << "byte " << byte << ": U+" << std::hex << meaning.codePoint;
        }
    }
}

TEST(CodePageTables, AreFoundByNumberOnly) {
    for (unsigned number : choosableCodePages) {
        const CodePage* codePage = findCodePage(number);
        ASSERT_NE(codePage, nullptr) << number;
        EXPECT_EQ(codePage->number, number);
    }
    for (unsigned number : {0u, 437u, 932u, 1249u, 1259u, 28591u, 65001u})
        EXPECT_EQ(findCodePage(number), nullptr) << number;
}

// Every byte 0x01-0xFF of a name survives a load and a save in the code page given.
TEST_F(CodePageTest, EveryByteSurvivesStoredTextInTheCodePageGiven) {
    std::string all;
    for (int byte = 1; byte < 256; ++byte) all += static_cast<char>(byte);
    for (const CodePage& codePage : codePageTables) {
        SCOPED_TRACE(codePage.number);
        char utf8[3 * 256 + 1];
        std::size_t length = codePageToUtf8(codePage, all.data(), all.size(), utf8, sizeof utf8);
        ASSERT_LT(length, sizeof utf8);
        char back[257];
        CodePageText result =
            utf8ToCodePage(codePage, TextSource::Stored, utf8, length, back, sizeof back);
        EXPECT_EQ(result.refusal, TextRefusal::NotRefused);
        EXPECT_EQ(result.codePage, codePage.number);
        EXPECT_EQ(std::string(back, result.length), all);
    }
    char utf8[8];
    codePageToUtf8(*findCodePage(1251), "\xC8", 1, utf8, sizeof utf8);
    EXPECT_STREQ(utf8, "\u0418");  // 1251's, not the process's 1252
}

// Typed, pasted or given text holds characters only: a stand-in, or the code point that stood
// in for an undefined byte before the tables followed Windows, is refused; stored text turns a
// stand-in back into its byte.
TEST_F(CodePageTest, GivenTextTakesOnlyCharactersOfTheCodePage) {
    struct Case {
        unsigned codePage;
        const char* utf8;
        int storedByte;  // the byte as stored text, or -1 when refused there too
        int givenByte;   // the byte as given text, or -1 when refused
        const char* refusal;
    };
    const Case cases[] = {
        {874, "\u00DB", -1, -1, "\"\u00DB\" (U+00DB) is not a character of code page 874"},
        {874, "\uF8C1", 0xDB, -1, "\"\uF8C1\" (U+F8C1) is not a character of code page 874"},
        {874, "\uF8C8", 0xFF, -1, "\"\uF8C8\" (U+F8C8) is not a character of code page 874"},
        {1253, "\u00D2", -1, -1, "\"\u00D2\" (U+00D2) is not a character of code page 1253"},
        {1253, "\uF8FA", 0xD2, -1, "\"\uF8FA\" (U+F8FA) is not a character of code page 1253"},
        {1252, "\u0081", 0x81, -1, "\"\\u0081\" (U+0081) is not a character of code page 1252"},
        {1255, "\uF894", 0xFB, -1, "\"\uF894\" (U+F894) is not a character of code page 1255"},
        {1257, "\uF8FD", 0xA5, -1, "\"\uF8FD\" (U+F8FD) is not a character of code page 1257"},
        {874, "\u0E01", 0xA1, 0xA1, ""},
        {1253, "\u0391", 0xC1, 0xC1, ""},
        {1252, "\u20AC", 0x80, 0x80, ""},
        {1252, "\u00FF", 0xFF, 0xFF, ""},
        {1255, "\u05BA", 0xCA, 0xCA, ""},  // Windows' character, which glibc lacks
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.codePage) + " " + c.utf8);
        const CodePage& codePage = *findCodePage(c.codePage);
        std::string utf8 = std::string("a") + c.utf8 + "b";
        for (TextSource source : {TextSource::Stored, TextSource::Given}) {
            int expected = source == TextSource::Stored ? c.storedByte : c.givenByte;
            char bytes[8];
            CodePageText result =
                utf8ToCodePage(codePage, source, utf8.data(), utf8.size(), bytes, sizeof bytes);
            if (expected < 0) {
                EXPECT_EQ(result.refusal, TextRefusal::NotInCodePage);
                EXPECT_EQ(result.length, 1u);
                char reason[128];
                describeRefusal(result, reason, sizeof reason);
                EXPECT_STREQ(reason, c.refusal);
            } else {
                EXPECT_EQ(result.refusal, TextRefusal::NotRefused);
                EXPECT_EQ(std::string(bytes, result.length),
                          std::string("a") + static_cast<char>(expected) + "b");
            }
        }
    }
}

// With neither the option nor the environment, the system's code page is taken only when it
// can be chosen; choosing changes nothing of the process's.
TEST_F(CodePageTest, ASystemCodePageThatCannotBeChosenAsksForOne) {
    struct Case {
        const char* option;
        const char* environment;
        unsigned system;
        unsigned chosen;  // 0: none
        const char* reason;
    };
    const Case cases[] = {
        {nullptr, nullptr, 932, 0,
         "the system's code page 932 is not one of 874, 1250, 1251, 1252, 1253, 1254, 1255, "
         "1256, 1257, 1258, so names cannot be converted; choose one with --codepage or "
         "ORVANDEL_CODEPAGE"},
        {nullptr, "", 437, 0, "the system's code page 437 is not one of"},
        {nullptr, nullptr, 1251, 1251, ""},
        {"1250", nullptr, 932, 1250, ""},
        {nullptr, "874", 932, 874, ""},
        {nullptr, "932", 1252, 0, "ORVANDEL_CODEPAGE: \"932\" is not a code page"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option ? c.option : "-") + " " +
                     (c.environment ? c.environment : "-") + " " + std::to_string(c.system));
        char reason[256] = "";
        const CodePageChoice choice = chooseCodePage(c.option, c.environment, c.system);
        const CodePage* chosen = choice.codePage;
        if (!chosen) describeCodePageChoice(choice, "--codepage", reason, sizeof reason);
        EXPECT_EQ(chosen ? chosen->number : 0u, c.chosen);
        EXPECT_EQ(std::string(reason).rfind(c.reason, 0), 0u) << reason;
    }
}

}  // namespace
