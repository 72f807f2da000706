// Paths are UTF-8 inside every program, on Windows as on Linux; Windows' file calls take them in
// UTF-16. This is the one conversion between the two, for all the Windows code (the file seam,
// the history, the command line, the window), written here without the system's calls so that
// its tests run on any platform (Unit is wchar_t on Windows, char16_t in a test). A path is
// converted strictly: bytes that are not UTF-8 (overlong forms, encoded surrogates, past
// U+10FFFF, cut short) and an unpaired surrogate are refused, never replaced, so that no two
// names can reach one file. Text for a person may have them replaced instead. Nothing allocates.
#pragma once

#include <cstddef>
#include <cstdint>

enum class UnicodeText {
    Converted,
    NotUnicode,  // not UTF-8, or an unpaired surrogate
    TooLong,     // does not fit, with its NUL, in the room given
};

// What a conversion does with what is not Unicode.
enum class NotUnicode {
    Refuse,   // stops: a path
    Replace,  // writes U+FFFD in its place: text for a person
    Keep,     // UTF-16 to UTF-8 only: a lone surrogate written as its three bytes (as WTF-8
              // does), which a strict conversion back then refuses, naming what was given
};

// The character that starts at `text`: its code point and how many bytes it takes. One that is
// not UTF-8 takes one byte and is not `valid`.
struct Utf8Character {
    std::uint32_t point;
    int length;
    bool valid;
};

inline Utf8Character decodeUtf8(const char* text) {
    auto byte = [&](int i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return {lead, 1, true};
    int length = lead >= 0xC2 && lead <= 0xDF   ? 2
                 : lead >= 0xE0 && lead <= 0xEF ? 3
                 : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                : 0;
    if (length == 0) return {0xFFFD, 1, false};
    // The second byte's range shuts out overlong forms, surrogates and what lies past U+10FFFF.
    unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    std::uint32_t point = lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        unsigned char next = byte(i);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF))
            return {0xFFFD, 1, false};
        point = (point << 6) | (next & 0x3F);
    }
    return {point, length, true};
}

// Whether `text` is UTF-8 throughout.
inline bool isUtf8(const char* text) {
    for (Utf8Character c; *text != '\0'; text += c.length)
        if (!(c = decodeUtf8(text)).valid) return false;
    return true;
}

// `utf8` in UTF-16, with a NUL, into `wide` (room for `size` units), its length without the NUL
// in `length`. Stops at the first fault (Refuse) or the first unit that does not fit, leaving
// what was converted before it, with a NUL.
template <typename Unit>
UnicodeText utf16FromUtf8(const char* utf8, Unit* wide, std::size_t size, std::size_t* length,
                          NotUnicode invalid = NotUnicode::Refuse) {
    std::size_t out = 0;
    UnicodeText result = UnicodeText::Converted;
    for (Utf8Character c; *utf8 != '\0'; utf8 += c.length) {
        c = decodeUtf8(utf8);
        if (!c.valid && invalid == NotUnicode::Refuse) {
            result = UnicodeText::NotUnicode;
            break;
        }
        std::size_t units = c.point >= 0x10000 ? 2 : 1;
        if (out + units >= size) {
            result = UnicodeText::TooLong;
            break;
        }
        if (units == 2) {
            wide[out++] = static_cast<Unit>(0xD800 + ((c.point - 0x10000) >> 10));
            wide[out++] = static_cast<Unit>(0xDC00 + ((c.point - 0x10000) & 0x3FF));
        } else {
            wide[out++] = static_cast<Unit>(c.point);
        }
    }
    if (size > 0) wide[out] = 0;
    if (length) *length = out;
    return result;
}

// `wide` in UTF-8, with a NUL, into `utf8` (room for `size` bytes), its length without the NUL
// in `length`; stops as utf16FromUtf8 does.
template <typename Unit>
UnicodeText utf8FromUtf16(const Unit* wide, char* utf8, std::size_t size, std::size_t* length,
                          NotUnicode invalid = NotUnicode::Refuse) {
    std::size_t out = 0;
    UnicodeText result = UnicodeText::Converted;
    for (std::size_t at = 0; wide[at] != 0;) {
        std::uint32_t point = static_cast<std::uint16_t>(wide[at++]);
        bool high = point >= 0xD800 && point <= 0xDBFF, low = point >= 0xDC00 && point <= 0xDFFF;
        std::uint32_t next = static_cast<std::uint16_t>(wide[at]);
        if (high && next >= 0xDC00 && next <= 0xDFFF) {
            point = 0x10000 + ((point - 0xD800) << 10) + (next - 0xDC00);
            ++at;
        } else if (high || low) {
            if (invalid == NotUnicode::Refuse) {
                result = UnicodeText::NotUnicode;
                break;
            }
            if (invalid == NotUnicode::Replace) point = 0xFFFD;
        }
        std::size_t bytes = point < 0x80 ? 1 : point < 0x800 ? 2 : point < 0x10000 ? 3 : 4;
        if (out + bytes >= size) {
            result = UnicodeText::TooLong;
            break;
        }
        if (bytes == 1) {
            utf8[out++] = static_cast<char>(point);
            continue;
        }
        static const unsigned char leads[] = {0, 0, 0xC0, 0xE0, 0xF0};
        utf8[out++] = static_cast<char>(leads[bytes] | (point >> (6 * (bytes - 1))));
        for (std::size_t i = bytes - 1; i-- > 0;)
            utf8[out++] = static_cast<char>(0x80 | ((point >> (6 * i)) & 0x3F));
    }
    if (size > 0) utf8[out] = '\0';
    if (length) *length = out;
    return result;
}
