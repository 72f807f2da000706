// The code page's table from iconv (glibc's gconv modules on Linux). Each byte is converted on
// its own, so a byte is always one character, as Windows draws it.
#include <iconv.h>

#include <cstdio>

#include "record/code_page.h"

// The table is read as wchar_t, which holds Unicode code points in glibc and needs no converter
// module of its own.
static_assert(sizeof(wchar_t) == 4, "wchar_t holds any code point");

bool loadCodePageTable(unsigned codePage, std::uint32_t (&codePoints)[256]) {
    char name[16];
    std::snprintf(name, sizeof name, "CP%u", codePage);
    iconv_t converter = iconv_open("WCHAR_T", name);
    if (converter == reinterpret_cast<iconv_t>(-1)) return false;
    bool converted = true;
    for (unsigned byte = 1; byte < 256 && converted; ++byte) {
        char in = static_cast<char>(byte);
        wchar_t out[2];
        char* inAt = &in;
        char* outAt = reinterpret_cast<char*>(out);
        std::size_t inLeft = 1, outLeft = sizeof out;
        iconv(converter, nullptr, nullptr, nullptr, nullptr);  // a fresh start for each byte
        if (iconv(converter, &inAt, &inLeft, &outAt, &outLeft) == static_cast<std::size_t>(-1)) {
            codePoints[byte] = 0;  // undefined in this code page
            continue;
        }
        // Some converters hold a letter back until they know whether a mark follows.
        iconv(converter, nullptr, nullptr, &outAt, &outLeft);
        if (sizeof out - outLeft != sizeof out[0]) {
            converted = false;  // not one character for the byte
            break;
        }
        codePoints[byte] = static_cast<std::uint32_t>(out[0]);
    }
    iconv_close(converter);
    return converted;
}

unsigned platformDefaultCodePage() {
    return fallbackCodePage;
}
