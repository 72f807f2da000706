/*
 * Appends text and decimal numbers to a caller's fixed buffer. startText writes the first NUL, and
 * each append copies after the current length and writes the NUL again, so the text stays
 * terminated after every call.
 */
#include "text/bounded_text.h"

#include <cstring>

BoundedText startText(char* buffer, std::size_t size) {
    buffer[0] = '\0';
    return BoundedText{buffer, size, 0};
}

bool appendText(BoundedText& to, const char* text, std::size_t limit) {
    std::size_t length = std::strlen(text);
    std::size_t room = to.size - 1 - to.length;
    std::size_t count = length < limit ? length : limit;
    if (count > room) count = room;
    if (count < length) {
        // Back off to the start of the character that the cut falls in.
        std::size_t back = 0;
        while (back < 3 && count > back &&
               (static_cast<unsigned char>(text[count - back]) & 0xC0) == 0x80)
            ++back;
        // Only a lead byte ends the back-off. With C3 A9 cut at 1, back becomes 1 and count
        // becomes 0.
        if (static_cast<unsigned char>(text[count - back]) >= 0xC0) count -= back;
    }
    std::memcpy(to.buffer + to.length, text, count);
    to.length += count;
    to.buffer[to.length] = '\0';
    return count == length;
}

bool appendNumber(BoundedText& to, std::uint64_t value) {
    char digits[21];
    std::size_t at = sizeof digits - 1;
    digits[at] = '\0';
    do {
        digits[--at] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    // Twenty digits hold any uint64_t; when they don't all fit, nothing is appended.
    if (sizeof digits - 1 - at > to.size - 1 - to.length) return false;
    return appendText(to, digits + at);
}
