#include "cli/quoted_excerpt.h"

namespace {

// The length of the UTF-8 character at `at`, or 0 when the bytes there are not one.
std::size_t utf8Length(const std::string& text, std::size_t at) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(at);
    std::size_t length = lead >= 0xF0 && lead <= 0xF4  ? 4
                         : lead >= 0xE0                ? 3
                         : lead >= 0xC2 && lead < 0xE0 ? 2
                                                       : 0;
    if (length == 0 || at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i)
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
    // Overlong forms, surrogates and values past U+10FFFF.
    if ((lead == 0xE0 && byte(at + 1) < 0xA0) || (lead == 0xED && byte(at + 1) >= 0xA0) ||
        (lead == 0xF0 && byte(at + 1) < 0x90) || (lead == 0xF4 && byte(at + 1) >= 0x90))
        return 0;
    return length;
}

}  // namespace

std::string quotedExcerpt(const std::string& value) {
    static const char hex[] = "0123456789abcdef";
    std::string quoted = "\"";
    std::size_t at = 0;
    for (std::size_t characters = 0; at < value.size() && characters < excerptCharacters;
         ++characters) {
        auto byte = static_cast<unsigned char>(value[at]);
        if (byte == '"' || byte == '\\') {
            quoted += '\\';
            quoted += value[at++];
        } else if (byte == '\n') {
            quoted += "\\n";
            ++at;
        } else if (byte == '\t') {
            quoted += "\\t";
            ++at;
        } else if (byte >= 0x20 && byte < 0x7F) {
            quoted += value[at++];
        } else if (std::size_t length = byte >= 0x80 ? utf8Length(value, at) : 0) {
            quoted.append(value, at, length);
            at += length;
        } else {
            quoted += "\\x";
            quoted += hex[byte >> 4];
            quoted += hex[byte & 0xF];
            ++at;
        }
    }
    quoted += '"';
    if (at < value.size()) quoted += "...";
    return quoted;
}
