// The code page of the record's text. The name is single-byte text in the ANSI code page of the
// Windows that the game runs on; front-ends that show text in UTF-8 convert it at their edge
// through the conversions below, so that the record and the walks only ever hold the code
// page's bytes. Every byte 0x01-0xFF survives the trip: a byte that the code page leaves
// undefined is shown as a stand-in code point that no character of the code page has (the C1
// control of the same number below 0xA0, Windows' Private Use Area code point from 0xA0), which
// only the program's own text turns back into the byte. The tables are compiled in
// (code_page_tables.cpp), as Windows' MultiByteToWideChar has them.
#pragma once

#include <cstddef>
#include <cstdint>

// The environment variable that chooses the code page when a front-end's option does not.
constexpr const char* codePageVariable = "ORVANDEL_CODEPAGE";
constexpr unsigned fallbackCodePage = 1252;  // the game's Western releases

// The single-byte Windows ANSI code pages that can be chosen, in order.
constexpr unsigned choosableCodePages[] = {874,  1250, 1251, 1252, 1253,
                                           1254, 1255, 1256, 1257, 1258};

// "874, 1250, ...": the choosable code pages as a list for people.
void listChoosableCodePages(char* text, std::size_t size);

constexpr std::size_t codePageCount = sizeof choosableCodePages / sizeof choosableCodePages[0];

// What each choosable code page is for, in the same order: the script or languages it writes,
// as Windows names them.
constexpr const char* choosableCodePageScripts[] = {
    "Thai",    "Central European", "Cyrillic", "Western", "Greek",
    "Turkish", "Hebrew",           "Arabic",   "Baltic",  "Vietnamese"};
static_assert(sizeof choosableCodePageScripts / sizeof choosableCodePageScripts[0] == codePageCount,
              "a script for every code page");

enum class ByteMeaning : std::uint8_t {
    Character,  // a character of the code page
    StandIn,    // undefined in the code page; the code point only stands in for the byte
};

// What a byte from 0x80 up means.
struct CodePageByte {
    std::uint16_t codePoint;
    ByteMeaning meaning;
};

// A code page that can be chosen; bytes 0x00-0x7F are ASCII in all of them.
struct CodePage {
    unsigned number;
    CodePageByte high[128];  // bytes 0x80-0xFF
};

// The compiled tables, in the order of `choosableCodePages`.
extern const CodePage codePageTables[codePageCount];

// The code page numbered `number`, or nullptr when it is not one that can be chosen.
const CodePage* findCodePage(unsigned number);

// 1252, the code page of names when none is chosen.
const CodePage& defaultCodePage();

// Where a code page was asked for.
enum class CodePageSource {
    Option,       // a front-end's option
    Environment,  // the environment variable
    System,       // the system's own code page, with neither given
};

// What choosing a code page found: the code page, or why there is none.
struct CodePageChoice {
    const CodePage* codePage;  // nullptr when what was asked for is no code page that can be chosen
    CodePageSource source;
    const char* text;       // the option's or the variable's text; nullptr for the system's
    unsigned systemNumber;  // the system's code page
};

// The code page chosen by an option's text when given (non-null), else by the environment
// variable's text when set (non-null and not empty), else the system's code page `systemNumber`.
CodePageChoice chooseCodePage(const char* option, const char* environment, unsigned systemNumber);

// What is wrong with a choice that found no code page: what was asked for and the code pages
// that can be chosen. A front-end that reads the environment variable names its own option
// `option` ("--codepage"), so that the words say where the wrong text came from and how to
// choose another: "--codepage: \"437\" is not a code page that can be chosen; choose one of 874,
// 1250, ...", or "the system's code page 932 is not one of 874, 1250, ..., so names cannot be
// converted; choose one with --codepage or ORVANDEL_CODEPAGE". Writes at most size - 1 bytes and
// a NUL.
void describeCodePageChoice(const CodePageChoice& choice, const char* option, char* text,
                            std::size_t size);

// Writes the characters of `length` code-page bytes as UTF-8 into `utf8`, at most size - 1
// bytes and a NUL (nothing when size is 0); an undefined byte becomes its stand-in. Returns the
// length that the whole text takes, as snprintf does; at most 3 bytes per byte.
std::size_t codePageToUtf8(const CodePage& codePage, const char* bytes, std::size_t length,
                           char* utf8, std::size_t size);

enum class TextRefusal {
    NotRefused,     // every character was converted (X11 headers define None)
    NotUtf8,        // a byte sequence that is not UTF-8
    NotInCodePage,  // a character that the code page cannot hold
};

struct CodePageText {
    std::size_t length;     // code-page bytes of the whole text, up to a refusal
    TextRefusal refusal;    // why the conversion stopped, if it did
    std::uint32_t refused;  // the character refused (NotInCodePage), or the byte (NotUtf8)
    unsigned codePage;      // the number of the code page converted into
};

// Where UTF-8 text comes from, which decides what it may hold.
enum class TextSource {
    Stored,  // made by this program from code-page bytes (a loaded name read back for the save):
             // a stand-in turns back into its byte
    Given,   // typed, dropped or pasted into a field: only characters of the code page, so a
             // stand-in is refused as NotInCodePage
};

// Converts `length` bytes of UTF-8 into code-page bytes: at most size - 1 of them into `bytes`
// and a NUL (nothing when size is 0; a null `bytes` with size 0 only checks). Stops at the
// first sequence that is not UTF-8 or character that the code page cannot hold.
CodePageText utf8ToCodePage(const CodePage& codePage, TextSource source, const char* utf8,
                            std::size_t length, char* bytes, std::size_t size);

// The code point that starts `text` and its length in bytes; 0 when the bytes there are not
// UTF-8 (overlong forms, surrogates and code points past U+10FFFF included).
std::size_t decodeUtf8(const char* text, std::size_t length, std::uint32_t* codePoint);
// Writes `codePoint` (at most U+10FFFF) as UTF-8 and returns its length, 1 to 4.
std::size_t encodeUtf8(std::uint32_t codePoint, char (&out)[4]);
