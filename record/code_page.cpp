/*
 * Keeps one selected code page as file-level state shared by every function here: `codePointOf`
 * maps each byte to its code point, and `byCodePoint` holds the same pairs sorted by code point so
 * `byteOf` can find a byte by binary search. `selectCodePage` builds both tables into locals and
 * copies them only when both are valid, so a failed selection leaves the previous one in place.
 * Both conversions call `ensureSelected` first, so they work even when no code page was chosen.
 * The UTF-8 helpers decode and encode the text on the UTF-8 side.
 */
#include "record/code_page.h"

#include <cstdio>

namespace {

constexpr unsigned latin1CodePage = 28591;  // bytes as the code points of the same number

// A character of the code page and its byte; kept sorted by code point for the way back.
struct CodePageEntry {
    std::uint32_t codePoint;
    unsigned char byte;
};

// Zero until a selection succeeds or `ensureSelected` falls back; while it is nonzero,
// `ensureSelected` does nothing.
unsigned currentCodePage;  // 0 until a code page has been selected
std::uint32_t codePointOf[256];
CodePageEntry byCodePoint[256];

// Builds both directions from the platform's table; false when they are not one-to-one, or
// when the code page does not keep ASCII as it is (digits and letters of the form pass through
// the same conversion).
bool buildTables(const std::uint32_t (&table)[256], std::uint32_t (&forward)[256],
                 CodePageEntry (&backward)[256]) {
    for (unsigned byte = 0; byte < 256; ++byte) {
        // Byte 0 and bytes the platform leaves undefined (0 in `table`) stand for their own
        // number, so an undefined 0x81 becomes U+0081.
        std::uint32_t codePoint = byte == 0 || table[byte] == 0 ? byte : table[byte];
        // Refuses tables that change ASCII; `byteOf` relies on this to return code points below
        // 0x80 unchanged.
        if ((byte < 0x80 && codePoint != byte) || codePoint > 0x10FFFF ||
            (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        forward[byte] = codePoint;
        // Insertion into the sorted table; 256 entries, once per selection.
        unsigned at = byte;
        // Shifts larger entries up one place; the loop stops just after the last entry whose code
        // point is not larger.
        while (at > 0 && backward[at - 1].codePoint > codePoint) {
            backward[at] = backward[at - 1];
            --at;
        }
        // Two bytes with the same code point would make the way back ambiguous, so the table is
        // refused. An example is a byte that is undefined but shares its number with a defined
        // character.
        if (at > 0 && backward[at - 1].codePoint == codePoint) return false;
        backward[at] = CodePageEntry{codePoint, static_cast<unsigned char>(byte)};
    }
    return true;
}

// Tries the platform default, then `fallbackCodePage`, and only then the identity tables below.
void ensureSelected() {
    if (currentCodePage != 0) return;
    if (selectCodePage(platformDefaultCodePage()) || selectCodePage(fallbackCodePage)) return;
    // No table from the platform: every byte keeps its own number, so nothing is lost.
    for (unsigned byte = 0; byte < 256; ++byte) {
        codePointOf[byte] = byte;
        byCodePoint[byte] = CodePageEntry{byte, static_cast<unsigned char>(byte)};
    }
    currentCodePage = latin1CodePage;
}

bool isChoosable(unsigned codePage) {
    for (unsigned choosable : choosableCodePages)
        if (choosable == codePage) return true;
    return false;
}

// The byte of `codePoint`, or -1 when the code page has none.
int byteOf(std::uint32_t codePoint) {
    // Holds for every table, because `buildTables` and the identity fallback both keep ASCII as it
    // is.
    if (codePoint < 0x80) return static_cast<int>(codePoint);
    // Lower-bound search. `low` ends at the first entry whose code point is not below the one
    // sought, or at 256 when all are below.
    unsigned low = 0, high = 256;
    while (low < high) {
        unsigned middle = (low + high) / 2;
        if (byCodePoint[middle].codePoint < codePoint)
            low = middle + 1;
        else
            high = middle;
    }
    return low < 256 && byCodePoint[low].codePoint == codePoint ? byCodePoint[low].byte : -1;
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
        // `minimum` is the smallest code point that needs this many bytes. Overlong forms, such as
        // C0 80 decoding to 0 with a minimum of 0x80, are rejected below.
        size = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        size = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        size = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        // Continuation bytes (0x80-0xBF) and leads 0xF8-0xFF cannot start a sequence.
        return 0;
    }
    // A sequence cut off by the end of the input is refused rather than read past `length`.
    if (length < size) return 0;
    for (std::size_t i = 1; i < size; ++i) {
        if ((text[i] & 0xC0) != 0x80) return 0;
        value = (value << 6) | (text[i] & 0x3F);
    }
    // Leads F5-F7 pass the lead check but give values past U+10FFFF, which are refused here.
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
        // The separator is added only once something has been written, because `used` is 0 only
        // before the first entry.
        int written = std::snprintf(text + used, size - used, "%s%u", used ? ", " : "", codePage);
        if (written < 0 || static_cast<std::size_t>(written) >= size - used) return;
        used += static_cast<std::size_t>(written);
    }
}

bool selectCodePage(unsigned codePage) {
    if (!isChoosable(codePage)) return false;
    // Zeroed so that entry 0, which `loadCodePageTable` need not fill, is defined before
    // `buildTables` reads it.
    std::uint32_t table[256] = {};
    std::uint32_t forward[256];
    CodePageEntry backward[256];
    if (!loadCodePageTable(codePage, table) || !buildTables(table, forward, backward)) return false;
    for (unsigned byte = 0; byte < 256; ++byte) {
        codePointOf[byte] = forward[byte];
        byCodePoint[byte] = backward[byte];
    }
    currentCodePage = codePage;
    return true;
}

unsigned selectedCodePage() {
    ensureSelected();
    return currentCodePage;
}

bool chooseCodePage(const char* option, const char* environment, char* reason,
                    std::size_t reasonSize) {
    // An empty variable counts as unset, so the platform default applies.
    if (environment && environment[0] == '\0') environment = nullptr;  // set but empty
    const char* text = option ? option : environment;
    if (!text) {
        unsigned codePage = platformDefaultCodePage();
        if (selectCodePage(codePage)) return true;
        std::snprintf(reason, reasonSize, "code page %u cannot be converted on this system",
                      codePage);
        return false;
    }
    unsigned codePage = 0;
    const char* digit = text;
    // Accumulation stops at 100000, so an overlong run of digits cannot overflow. The digit left
    // at `*digit` then fails the check below. For example, "1252" gives 1252, "12a" stops at 'a',
    // and "" leaves `digit == text`.
    for (; *digit >= '0' && *digit <= '9' && codePage < 100000; ++digit)
        codePage = codePage * 10 + static_cast<unsigned>(*digit - '0');
    const char* source = option ? "--codepage" : codePageVariable;
    if (*digit != '\0' || digit == text || !isChoosable(codePage)) {
        char choosable[128];
        listChoosableCodePages(choosable, sizeof choosable);
        std::snprintf(reason, reasonSize,
                      "%s: \"%s\" is not a code page that can be chosen; choose one of %s", source,
                      text, choosable);
        return false;
    }
    if (selectCodePage(codePage)) return true;
    std::snprintf(reason, reasonSize, "%s: code page %u cannot be converted on this system", source,
                  codePage);
    return false;
}

std::size_t codePageToUtf8(const char* bytes, std::size_t length, char* utf8, std::size_t size) {
    ensureSelected();
    std::size_t total = 0;
    for (std::size_t i = 0; i < length; ++i) {
        char encoded[4];
        // Each byte gives 1 to 3 UTF-8 bytes, because every table entry is at most 0xFF or a code
        // point from the platform's single-byte table.
        std::size_t count = encodeUtf8(codePointOf[static_cast<unsigned char>(bytes[i])], encoded);
        // `total` keeps counting past `size`, so the result is the full length, as with snprintf.
        // For example, "AB" with size 2 stores 'A', puts the NUL at index 1 and returns 2.
        for (std::size_t k = 0; k < count; ++k, ++total)
            if (total + 1 < size) utf8[total] = encoded[k];
    }
    if (size > 0) utf8[total < size ? total : size - 1] = '\0';
    return total;
}

CodePageText utf8ToCodePage(const char* utf8, std::size_t length, char* bytes, std::size_t size) {
    ensureSelected();
    // `length` counts only the bytes converted before a refusal.
    CodePageText result{0, TextRefusal::NotRefused, 0};
    for (std::size_t i = 0; i < length;) {
        std::uint32_t codePoint = 0;
        std::size_t used = decodeUtf8(utf8 + i, length - i, &codePoint);
        if (used == 0) {
            result.refusal = TextRefusal::NotUtf8;
            // For text that is not UTF-8, the refused value is the byte where decoding failed, not
            // a code point.
            result.refused = static_cast<unsigned char>(utf8[i]);
            break;
        }
        int byte = byteOf(codePoint);
        if (byte < 0) {
            result.refusal = TextRefusal::NotInCodePage;
            result.refused = codePoint;
            break;
        }
        // Nothing is stored once the buffer is full, so a null `bytes` with size 0 is never
        // touched.
        if (result.length + 1 < size) bytes[result.length] = static_cast<char>(byte);
        ++result.length;
        i += used;
    }
    if (size > 0) bytes[result.length < size ? result.length : size - 1] = '\0';
    return result;
}
