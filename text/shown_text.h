// Text on its way to a person: what a terminal is given passes through one escaping function,
// and a character that the record's code page refuses is named the same way everywhere.
#pragma once

#include <cstddef>

#include "text/code_page.h"

// Copies `length` bytes of text for a terminal into `out` (at most size - 1 bytes and a NUL;
// nothing when size is 0) and returns the length of the whole result, as snprintf does. A
// control character is written as an escape: \xNN below 0x20 and for 0x7F, \u00NN for the C1
// controls U+0080-U+009F; so is every byte that is not part of UTF-8, as \xNN. Everything
// else is copied, so the result is UTF-8 without control characters.
std::size_t escapeControlCharacters(const char* text, std::size_t length, char* out,
                                    std::size_t size);

// What a message quotes at most of a text that a person gave (a value, an option, a word): enough
// to recognise it.
constexpr std::size_t excerptCharacters = 40;

// How many bytes of `text` its first `excerptCharacters` characters take, where a quote of it
// is cut; a byte that begins no UTF-8 character counts as one.
std::size_t excerptLength(const char* text, std::size_t length);

// Why `converted` stopped, as a sentence part: "\"Ω\" (U+03A9) is not a character of code page
// 1252". Writes at most size - 1 bytes and a NUL.
void describeRefusal(const CodePageText& converted, char* text, std::size_t size);
