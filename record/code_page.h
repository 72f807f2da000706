// The code page of the record's text. The name is single-byte text in the ANSI code page of the
// Windows that the game runs on; front-ends that show text in UTF-8 convert it at their edge
// through the two conversions below, so that the record and the walks only ever hold the code
// page's bytes. Every byte 0x01-0xFF is a character: a byte that the code page leaves undefined
// stands for the code point of the same number, as Windows has it, so no byte is ever lost.
// The tables come from the platform (iconv on POSIX, MultiByteToWideChar on Windows).
#pragma once

#include <cstddef>
#include <cstdint>

// The environment variable that chooses the code page when no --codepage is given.
constexpr const char* codePageVariable = "ORVANDEL_CODEPAGE";
constexpr unsigned fallbackCodePage = 1252;  // the game's Western releases

// The single-byte Windows ANSI code pages that can be chosen, in order.
constexpr unsigned choosableCodePages[] = {874,  1250, 1251, 1252, 1253,
                                           1254, 1255, 1256, 1257, 1258};

// "874, 1250, ...": the choosable code pages as a list for people.
void listChoosableCodePages(char* text, std::size_t size);

// Makes `codePage` the one of the record's text. False, keeping the code page in use, when it
// is not one of `choosableCodePages` or the platform cannot convert it.
bool selectCodePage(unsigned codePage);

// The code page in use; the platform's default until one is selected.
unsigned selectedCodePage();

// Chooses the code page from an option's text when given (non-null), else from the
// environment variable's text when set (non-null), else the platform's default. On failure
// writes the reason into `reason` and keeps the code page in use.
bool chooseCodePage(const char* option, const char* environment, char* reason,
                    std::size_t reasonSize);

// Writes the characters of `length` code-page bytes as UTF-8 into `utf8`, at most size - 1
// bytes and a NUL (nothing when size is 0). Returns the length that the whole text takes, as
// snprintf does; at most 3 bytes per byte.
std::size_t codePageToUtf8(const char* bytes, std::size_t length, char* utf8, std::size_t size);

enum class TextRefusal {
    NotRefused,     // every character was converted (X11 headers define None)
    NotUtf8,        // a byte sequence that is not UTF-8
    NotInCodePage,  // a character that the code page cannot hold
};

struct CodePageText {
    std::size_t length;     // code-page bytes of the whole text, up to a refusal
    TextRefusal refusal;    // why the conversion stopped, if it did
    std::uint32_t refused;  // the character refused (NotInCodePage), or the byte (NotUtf8)
};

// Converts `length` bytes of UTF-8 into code-page bytes: at most size - 1 of them into `bytes`
// and a NUL (nothing when size is 0; a null `bytes` with size 0 only checks). Stops at the
// first sequence that is not UTF-8 or character that the code page cannot hold.
CodePageText utf8ToCodePage(const char* utf8, std::size_t length, char* bytes, std::size_t size);

// The code point that starts `text` and its length in bytes; 0 when the bytes there are not
// UTF-8 (overlong forms, surrogates and code points past U+10FFFF included).
std::size_t decodeUtf8(const char* text, std::size_t length, std::uint32_t* codePoint);
// Writes `codePoint` (at most U+10FFFF) as UTF-8 and returns its length, 1 to 4.
std::size_t encodeUtf8(std::uint32_t codePoint, char (&out)[4]);

// The platform's part. The code point of each byte of `codePage` (entry 0 unused), or 0 for a
// byte the code page leaves undefined; false when the platform cannot convert that code page.
bool loadCodePageTable(unsigned codePage, std::uint32_t (&codePoints)[256]);
// The code page of names when none is chosen.
unsigned platformDefaultCodePage();
