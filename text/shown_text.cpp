/*
 * Prepares text for a terminal. escapeControlCharacters walks the text with decodeUtf8 and either
 * writes an escape or copies the character. describeRefusal words why utf8ToCodePage stopped, and
 * excerptLength finds where a quote of a person's text is cut.
 */
#include "text/shown_text.h"

#include <cstdint>
#include <cstdio>

std::size_t escapeControlCharacters(const char* text, std::size_t length, char* out,
                                    std::size_t size) {
    std::size_t total = 0;
    // put counts every byte but stores one only while room is left for the NUL, so the return is
    // the full length, as with snprintf.
    auto put = [&](const char* piece, std::size_t count) {
        for (std::size_t k = 0; k < count; ++k, ++total)
            if (total + 1 < size) out[total] = piece[k];
    };
    for (std::size_t i = 0; i < length;) {
        std::uint32_t codePoint = 0;
        std::size_t used = decodeUtf8(text + i, length - i, &codePoint);
        char escape[8];
        if (used == 0) {
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(text[i]));
            put(escape, 4);
            // An undecodable byte is escaped alone, and the walk resumes at the next byte.
            used = 1;
        } else if (codePoint < 0x20 || codePoint == 0x7F) {
            // A NUL decodes as code point 0, so it is written as \x00 too.
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(codePoint));
            put(escape, 4);
        } else if (codePoint >= 0x80 && codePoint <= 0x9F) {
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(codePoint));
            put(escape, 6);
        } else {
            put(text + i, used);
        }
        i += used;
    }
    if (size > 0) out[total < size ? total : size - 1] = '\0';
    return total;
}

void describeRefusal(const CodePageText& converted, char* text, std::size_t size) {
    if (size == 0) return;
    if (converted.refusal == TextRefusal::NotUtf8) {
        std::snprintf(text, size, "the byte 0x%02X is not part of UTF-8 text",
                      static_cast<unsigned>(converted.refused));
        return;
    }
    if (converted.refusal == TextRefusal::NotRefused) {
        text[0] = '\0';
        return;
    }
    // The character as UTF-8, escaped: a refused character may itself be a control character.
    char utf8[4];
    std::size_t length = encodeUtf8(converted.refused, utf8);
    char shown[16];
    // shown holds any one character: at most 6 escape bytes or 4 UTF-8 bytes, and the NUL.
    escapeControlCharacters(utf8, length, shown, sizeof shown);
    std::snprintf(text, size, "\"%s\" (U+%04X) is not a character of code page %u", shown,
                  static_cast<unsigned>(converted.refused), converted.codePage);
}

std::size_t excerptLength(const char* text, std::size_t length) {
    std::size_t at = 0;
    for (std::size_t characters = 0; at < length && characters < excerptCharacters; ++characters) {
        std::uint32_t codePoint = 0;
        std::size_t used = decodeUtf8(text + at, length - at, &codePoint);
        // An undecodable byte moves the walk on by one. For example, 41 copies of é give 80, the
        // bytes of the first 40.
        at += used > 0 ? used : 1;
    }
    return at;
}
