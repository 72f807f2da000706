// Writes text/code_page_tables.cpp: what each byte 0x80-0xFF means in each code page that can
// be chosen. Run again only when the list of code pages changes:
//
//   cmake --build build/native --target make-code-page-tables
//   build/native/tests/make-code-page-tables text/code_page_tables.cpp
//
// The defined bytes come from glibc's iconv, corrected where Windows differs: the game runs on
// Windows, so MultiByteToWideChar is the authority, and the table below holds every byte where
// the two disagree (checked under Wine by tests/win32/cli_driver.cpp). A byte that the code page
// leaves undefined gets a stand-in, so that it survives a load and a save: below 0xA0 the C1
// control of the same number, from 0xA0 the Private Use Area code point that Windows gives it.
// The test code_page_tables_are_generated checks that the file in the tree is what this writes.
#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "text/code_page.h"

namespace {

struct WindowsByte {
    unsigned codePage;
    unsigned byte;
    std::uint32_t codePoint;
    ByteMeaning meaning;
};

// Where MultiByteToWideChar differs from glibc's iconv.
constexpr WindowsByte windowsBytes[] = {
    // U+05BA HEBREW POINT HOLAM HASER FOR VAV: a character in Windows, undefined in glibc.
    {1255, 0xCA, 0x05BA, ByteMeaning::Character},
    // Undefined bytes from 0xA0: Windows' stand-ins (without MB_ERR_INVALID_CHARS).
    {874, 0xDB, 0xF8C1, ByteMeaning::StandIn},
    {874, 0xDC, 0xF8C2, ByteMeaning::StandIn},
    {874, 0xDD, 0xF8C3, ByteMeaning::StandIn},
    {874, 0xDE, 0xF8C4, ByteMeaning::StandIn},
    {874, 0xFC, 0xF8C5, ByteMeaning::StandIn},
    {874, 0xFD, 0xF8C6, ByteMeaning::StandIn},
    {874, 0xFE, 0xF8C7, ByteMeaning::StandIn},
    {874, 0xFF, 0xF8C8, ByteMeaning::StandIn},
    {1253, 0xAA, 0xF8F9, ByteMeaning::StandIn},
    {1253, 0xD2, 0xF8FA, ByteMeaning::StandIn},
    {1253, 0xFF, 0xF8FB, ByteMeaning::StandIn},
    {1255, 0xD9, 0xF88D, ByteMeaning::StandIn},
    {1255, 0xDA, 0xF88E, ByteMeaning::StandIn},
    {1255, 0xDB, 0xF88F, ByteMeaning::StandIn},
    {1255, 0xDC, 0xF890, ByteMeaning::StandIn},
    {1255, 0xDD, 0xF891, ByteMeaning::StandIn},
    {1255, 0xDE, 0xF892, ByteMeaning::StandIn},
    {1255, 0xDF, 0xF893, ByteMeaning::StandIn},
    {1255, 0xFB, 0xF894, ByteMeaning::StandIn},
    {1255, 0xFC, 0xF895, ByteMeaning::StandIn},
    {1255, 0xFF, 0xF896, ByteMeaning::StandIn},
    {1257, 0xA1, 0xF8FC, ByteMeaning::StandIn},
    {1257, 0xA5, 0xF8FD, ByteMeaning::StandIn},
};

// The code point glibc gives `byte` alone, or -1 when it leaves the byte undefined. Fails when
// a byte is not one character.
long glibcCodePoint(iconv_t converter, unsigned byte) {
    char in = static_cast<char>(byte);
    wchar_t out[2];
    char* inAt = &in;
    char* outAt = reinterpret_cast<char*>(out);
    std::size_t inLeft = 1, outLeft = sizeof out;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (iconv(converter, &inAt, &inLeft, &outAt, &outLeft) == static_cast<std::size_t>(-1))
        return -1;
    iconv(converter, nullptr, nullptr, &outAt, &outLeft);  // 1258 holds a letter back for a mark
    if (sizeof out - outLeft != sizeof out[0]) return -2;
    return static_cast<long>(out[0]);
}

bool fail(const char* what, unsigned codePage, unsigned byte) {
    std::fprintf(stderr, "make-code-page-tables: code page %u, byte 0x%02X: %s\n", codePage, byte,
                 what);
    return false;
}

bool writePage(unsigned codePage, std::string& text) {
    static_assert(sizeof(wchar_t) == 4, "glibc's wchar_t holds code points");
    char name[16];
    std::snprintf(name, sizeof name, "CP%u", codePage);
    iconv_t converter = iconv_open("WCHAR_T", name);
    if (converter == reinterpret_cast<iconv_t>(-1)) return fail("no converter", codePage, 0);
    CodePageByte bytes[128];
    for (unsigned byte = 0x80; byte < 0x100; ++byte) {
        long codePoint = glibcCodePoint(converter, byte);
        if (codePoint == -2) return fail("not one character", codePage, byte);
        CodePageByte meaning{};
        const WindowsByte* windows = nullptr;
        for (const WindowsByte& entry : windowsBytes)
            if (entry.codePage == codePage && entry.byte == byte) windows = &entry;
        if (windows)
            meaning = {static_cast<std::uint16_t>(windows->codePoint), windows->meaning};
        else if (codePoint >= 0)
            meaning = {static_cast<std::uint16_t>(codePoint), ByteMeaning::Character};
        else if (byte < 0xA0)
            meaning = {static_cast<std::uint16_t>(byte), ByteMeaning::StandIn};
        else
            return fail("undefined, and no stand-in of Windows is listed", codePage, byte);
        if (codePoint > 0xFFFF || meaning.codePoint < 0x80)
            return fail("outside U+0080-U+FFFF", codePage, byte);
        for (unsigned earlier = 0x80; earlier < byte; ++earlier)
            if (bytes[earlier - 0x80].codePoint == meaning.codePoint)
                return fail("same code point as an earlier byte", codePage, byte);
        bytes[byte - 0x80] = meaning;
    }
    iconv_close(converter);

    char line[64];
    std::snprintf(line, sizeof line, "    {%u,\n     {", codePage);
    text += line;
    for (unsigned i = 0; i < 128; ++i) {
        std::snprintf(line, sizeof line, "{0x%04X, %s}%s", bytes[i].codePoint,
                      bytes[i].meaning == ByteMeaning::Character ? "C" : "U",
                      i == 127     ? "}},\n"
                      : i % 8 == 7 ? ",\n      "
                                   : ", ");
        text += line;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-code-page-tables FILE\n");
        return 2;
    }
    std::string text =
        "// What each byte 0x80-0xFF means in each code page that can be chosen (0x00-0x7F is\n"
        "// ASCII in all of them). Written by tools/make_code_page_tables.cpp, which says how to\n"
        "// run it again; not edited by hand. C: a character of the code page; U: a byte that the\n"
        "// code page leaves undefined, with the code point that stands in for it.\n"
        "#include \"text/code_page.h\"\n"
        "\n"
        "namespace {\n"
        "constexpr ByteMeaning C = ByteMeaning::Character;\n"
        "constexpr ByteMeaning U = ByteMeaning::StandIn;\n"
        "}  // namespace\n"
        "\n"
        "// clang-format off\n"
        "const CodePage codePageTables[codePageCount] = {\n";
    for (unsigned codePage : choosableCodePages)
        if (!writePage(codePage, text)) return 1;
    text += "};\n// clang-format on\n";
    FILE* out = std::fopen(argv[1], "wb");
    if (!out || std::fwrite(text.data(), 1, text.size(), out) != text.size() ||
        std::fclose(out) != 0) {
        std::fprintf(stderr, "make-code-page-tables: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
