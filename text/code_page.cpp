/*
 * Converts between the bytes of a single-byte code page and UTF-8, and picks the code page from an
 * option, an environment variable or the system's number. chooseCodePage finds a table through
 * findCodePage, and describeCodePageChoice words a choice that found none. Both conversions use
 * the table's high half for bytes 0x80-0xFF and pass lower bytes as ASCII. Both count the whole
 * result as snprintf does even when the buffer is smaller, so a returned length of size or more
 * means the output was cut.
 */
#include "text/code_page.h"

#include <cstdio>

namespace {

// The byte of `codePoint` in `codePage`, or -1 when it has none for text from `source`. 128
// entries, searched in order: names are 30 characters.
int byteOf(const CodePage& codePage, TextSource source, std::uint32_t codePoint) {
    // ASCII maps to itself in every table, so the search is only for code points from 0x80.
    if (codePoint < 0x80) return static_cast<int>(codePoint);
    for (unsigned i = 0; i < 128; ++i) {
        const CodePageByte& meaning = codePage.high[i];
        if (meaning.codePoint != codePoint) continue;
        if (meaning.meaning == ByteMeaning::StandIn && source == TextSource::Given) return -1;
        return static_cast<int>(0x80 + i);
    }
    return -1;
}

}  // namespace

std::size_t decodeUtf8(const char* bytes, std::size_t length, std::uint32_t* codePoint) {
    if (length == 0) return 0;
    const auto* text = reinterpret_cast<const unsigned char*>(bytes);
    unsigned char lead = text[0];
    std::size_t size;
    std::uint32_t value, minimum;
    if (lead < 0x80) {
        *codePoint = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        size = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        size = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        size = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        // A continuation byte 0x80-0xBF, or a byte from 0xF8 up, cannot start a character.
        return 0;
    }
    if (length < size) return 0;
    for (std::size_t i = 1; i < size; ++i) {
        if ((text[i] & 0xC0) != 0x80) return 0;
        value = (value << 6) | (text[i] & 0x3F);
    }
    // Overlong forms fall under minimum. C0 80 decodes to 0, below 0x80, and is refused; C3 A9
    // gives 0xE9 with length 2.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    *codePoint = value;
    return size;
}

std::size_t encodeUtf8(std::uint32_t codePoint, char (&out)[4]) {
    if (codePoint < 0x80) {
        out[0] = static_cast<char>(codePoint);
        return 1;
    }
    if (codePoint < 0x800) {
        out[0] = static_cast<char>(0xC0 | (codePoint >> 6));
        out[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 2;
    }
    if (codePoint < 0x10000) {
        // For example, U+20AC becomes E2 82 AC.
        out[0] = static_cast<char>(0xE0 | (codePoint >> 12));
        out[1] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (codePoint >> 18));
    out[1] = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 4;
}

void listChoosableCodePages(char* text, std::size_t size) {
    if (size == 0) return;
    text[0] = '\0';
    std::size_t used = 0;
    for (unsigned codePage : choosableCodePages) {
        int written = std::snprintf(text + used, size - used, "%s%u", used ? ", " : "", codePage);
        // Stops when snprintf fails or the next entry does not fit whole, so used never passes
        // size - 1.
        if (written < 0 || static_cast<std::size_t>(written) >= size - used) return;
        used += static_cast<std::size_t>(written);
    }
}

const CodePage* findCodePage(unsigned number) {
    for (const CodePage& codePage : codePageTables)
        if (codePage.number == number) return &codePage;
    return nullptr;
}

const CodePage& defaultCodePage() {
    // The result is dereferenced without a check, so fallbackCodePage has to stay among the
    // compiled tables.
    return *findCodePage(fallbackCodePage);
}

CodePageChoice chooseCodePage(const char* option, const char* environment, unsigned systemNumber) {
    if (environment && environment[0] == '\0') environment = nullptr;  // set but empty
    CodePageChoice choice{nullptr, CodePageSource::System, option ? option : environment,
                          systemNumber};
    if (!choice.text) {
        choice.codePage = findCodePage(systemNumber);
        return choice;
    }
    choice.source = option ? CodePageSource::Option : CodePageSource::Environment;
    unsigned number = 0;
    const char* digit = choice.text;
    // The cap keeps number below 1,000,000. A longer run of digits leaves digit short of the end
    // and finds nothing. "1252" gives 1252, while "", "12a" or "-1" leave codePage null.
    for (; *digit >= '0' && *digit <= '9' && number < 100000; ++digit)
        number = number * 10 + static_cast<unsigned>(*digit - '0');
    if (*digit == '\0' && digit != choice.text) choice.codePage = findCodePage(number);
    return choice;
}

void describeCodePageChoice(const CodePageChoice& choice, const char* option, char* text,
                            std::size_t size) {
    char choosable[128];
    // The ten numbers take 57 bytes as a list, well inside 128.
    listChoosableCodePages(choosable, sizeof choosable);
    if (choice.source == CodePageSource::System)
        std::snprintf(text, size,
                      "the system's code page %u is not one of %s, so names cannot be converted; "
                      "choose one with %s or %s",
                      choice.systemNumber, choosable, option, codePageVariable);
    else
        std::snprintf(text, size,
                      "%s: \"%s\" is not a code page that can be chosen; choose one of %s",
                      choice.source == CodePageSource::Option ? option : codePageVariable,
                      choice.text, choosable);
}

std::size_t codePageToUtf8(const CodePage& codePage, const char* bytes, std::size_t length,
                           char* utf8, std::size_t size) {
    std::size_t total = 0;
    for (std::size_t i = 0; i < length; ++i) {
        auto byte = static_cast<unsigned char>(bytes[i]);
        char encoded[4];
        std::size_t count =
            encodeUtf8(byte < 0x80 ? byte : codePage.high[byte - 0x80].codePoint, encoded);
        // total counts every byte even after the buffer is full, so a return of size or more means
        // the text was cut.
        for (std::size_t k = 0; k < count; ++k, ++total)
            if (total + 1 < size) utf8[total] = encoded[k];
    }
    // The NUL goes after the text, or at the last byte when the text was cut.
    if (size > 0) utf8[total < size ? total : size - 1] = '\0';
    return total;
}

CodePageText utf8ToCodePage(const CodePage& codePage, TextSource source, const char* utf8,
                            std::size_t length, char* bytes, std::size_t size) {
    CodePageText result{0, TextRefusal::NotRefused, 0, codePage.number};
    for (std::size_t i = 0; i < length;) {
        std::uint32_t codePoint = 0;
        std::size_t used = decodeUtf8(utf8 + i, length - i, &codePoint);
        if (used == 0) {
            result.refusal = TextRefusal::NotUtf8;
            // This is the first byte of the sequence that failed to decode.
            result.refused = static_cast<unsigned char>(utf8[i]);
            break;
        }
        int byte = byteOf(codePage, source, codePoint);
        if (byte < 0) {
            result.refusal = TextRefusal::NotInCodePage;
            result.refused = codePoint;
            break;
        }
        // As in codePageToUtf8, the length keeps counting past the buffer, and a null bytes with
        // size 0 is never written.
        if (result.length + 1 < size) bytes[result.length] = static_cast<char>(byte);
        ++result.length;
        i += used;
    }
    if (size > 0) bytes[result.length < size ? result.length : size - 1] = '\0';
    return result;
}
