/*
 * Decides what a number or name field takes of a paste, and formats the hints shown when nothing
 * was taken.
 */
#include "form/field_input.h"

#include <cstdio>

#include "text/shown_text.h"

bool numberFieldTakesPaste(const char* text, std::size_t length) {
    // An empty paste is refused. Only ASCII digits pass; a sign, a space or any UTF-8 byte refuses
    // the whole paste.
    if (length == 0) return false;
    for (std::size_t i = 0; i < length; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

bool nameFieldTakesPaste(const char* text, std::size_t length, std::size_t* taken) {
    std::size_t line = 0;
    while (line < length && text[line] != '\r' && text[line] != '\n') ++line;
    for (std::size_t i = 0; i < line; ++i)
        if (isControlCharacter(static_cast<unsigned char>(text[i]))) {
            *taken = 0;
            return false;
        }
    *taken = line;
    return true;
}

void describeNotTaken(const char* reason, char* hint, std::size_t size) {
    std::snprintf(hint, size, "Not taken: %s.", reason);
}

void describeControlCharacterRefusal(const char* text, std::size_t length, char* reason,
                                     std::size_t size) {
    std::size_t at = 0;
    while (at < length && !isControlCharacter(static_cast<unsigned char>(text[at]))) ++at;
    char shown[8];
    // With no control character in the text, no byte is escaped.
    escapeControlCharacters(text + at, at < length ? 1 : 0, shown, sizeof shown);
    std::snprintf(reason, size, "a name holds no control character (%s)", shown);
}
