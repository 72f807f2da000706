#include "form/field_input.h"

bool numberFieldTakesPaste(const char* text, std::size_t length) {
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
