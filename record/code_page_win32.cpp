// The code page's table from Windows itself, byte by byte. Names are read in the system's ANSI
// code page unless another is chosen, as the Windows program's ANSI calls read them.
#include <windows.h>

#include "record/code_page.h"

bool loadCodePageTable(unsigned codePage, std::uint32_t (&codePoints)[256]) {
    if (!IsValidCodePage(codePage)) return false;
    for (unsigned byte = 1; byte < 256; ++byte) {
        char in = static_cast<char>(byte);
        WCHAR out[2];
        int count = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, &in, 1, out, 2);
        codePoints[byte] = count == 1 ? out[0] : 0;  // 0: undefined in this code page
    }
    return true;
}

unsigned platformDefaultCodePage() {
    unsigned ansi = GetACP();
    for (unsigned codePage : choosableCodePages)
        if (codePage == ansi) return ansi;
    return fallbackCodePage;
}
