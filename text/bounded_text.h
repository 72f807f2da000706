// Text built piece by piece in a fixed buffer, as messages that name a file are: never past the
// buffer's end, always NUL-terminated, and never cut inside a UTF-8 character.
#pragma once

#include <cstddef>
#include <cstdint>

struct BoundedText {
    char* buffer;
    std::size_t size;    // of the buffer, the NUL included; at least 1
    std::size_t length;  // of the text so far
};

// An empty text in `buffer`.
BoundedText startText(char* buffer, std::size_t size);

// Appends at most `limit` bytes of `text`, fewer when the buffer is full. A cut falls before the
// character that would not fit whole (a UTF-8 character is moved back over at most three
// continuation bytes, so that other encodings lose little). False when any of `text` was left
// out.
bool appendText(BoundedText& to, const char* text, std::size_t limit = SIZE_MAX);

// Appends `value` in decimal; all of it or nothing.
bool appendNumber(BoundedText& to, std::uint64_t value);
