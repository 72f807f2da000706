#include <cstdio>

#include "form/field_input.h"
#include "text/shown_text.h"

// Apart from field_input.cpp's rules: these format with snprintf, which orvandel.exe (built
// without the C runtime's start-up) uses no hint of and must not link in with the rules.

void describeNotTaken(const char* reason, char* hint, std::size_t size) {
    std::snprintf(hint, size, "Not taken: %s.", reason);
}

void describeControlCharacterRefusal(const char* text, std::size_t length, char* reason,
                                     std::size_t size) {
    std::size_t at = 0;
    while (at < length && !isControlCharacter(static_cast<unsigned char>(text[at]))) ++at;
    char shown[8];
    escapeControlCharacters(text + at, at < length ? 1 : 0, shown, sizeof shown);
    std::snprintf(reason, size, "a name holds no control character (%s)", shown);
}
