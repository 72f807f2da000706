// What a form field takes from the keyboard and the clipboard alike, so that a paste cannot put
// into a field what typing could not: a number field takes digits only, the name field no
// control character (a line break, a tab, ESC), which the game has no way to show.
#pragma once

#include <cstddef>

#include "record/record_layout.h"

// Whether `byte` is a control character: below 0x20, or DEL.
constexpr bool isControlCharacter(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F;
}

// Why a number field took nothing of a text.
constexpr const char* digitsOnlyReason = "a number field takes digits only";
constexpr const char* noMoreDigitsReason = "the field shows no more digits";
// Why the name field took nothing more: it holds as many characters as the record has room for.
constexpr const char* noMoreCharactersReason = "a name holds at most 30 characters";
static_assert(layout::nameSize == 30, "the reason names the name's room");

// The hint a window shows when a field took nothing of a typed or pasted text:
// "Not taken: REASON." Writes at most size - 1 bytes and a NUL.
void describeNotTaken(const char* reason, char* hint, std::size_t size);

// Why the name field refuses `text`: "a name holds no control character (\x09)", naming its
// first control character escaped. Writes at most size - 1 bytes and a NUL.
void describeControlCharacterRefusal(const char* text, std::size_t length, char* reason,
                                     std::size_t size);

// Whether a number field takes a paste of `text`: only when it is one digit or more, and
// nothing else. Whether the digits also fit the field is the window's to measure, as for typing.
bool numberFieldTakesPaste(const char* text, std::size_t length);

// What the name field takes of a paste of `text`: the text up to its first line break (CR or
// LF), in `taken` bytes; false, taking nothing, when that part holds another control character.
bool nameFieldTakesPaste(const char* text, std::size_t length, std::size_t* taken);
