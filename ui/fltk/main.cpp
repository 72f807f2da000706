// orvandel: the saved-game character editor for Linux. With a file argument it opens that
// saved game at start, as if it had been chosen in the open dialog. Names are read and written
// in the code page that --codepage or the ORVANDEL_CODEPAGE environment variable chooses.
#include <FL/Fl.H>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "orvandel_version.h"
#include "record/code_page.h"
#include "ui/fltk/fltk_editor.h"

namespace {

constexpr const char* usage = "usage: orvandel [--codepage N] [SAVED-GAME]\n";

}  // namespace

int main(int argc, char** argv) {
    const char* codePage = nullptr;
    const char* file = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        // Answered before any window exists, so that they need no display.
        if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
            std::printf(
                "%sOpens the editor of a saved game's character, on SAVED-GAME if given.\n"
                "  -h, --help     print this help and exit\n"
                "  --version      print the version and exit\n"
                "  --codepage N   the Windows code page of names (default 1252; also %s)\n",
                usage, codePageVariable);
            return 0;
        }
        if (std::strcmp(argument, "--version") == 0) {
            std::printf("orvandel %s\n", ORVANDEL_VERSION);
            return 0;
        }
        if (std::strcmp(argument, "--codepage") == 0 && i + 1 < argc) {
            codePage = argv[++i];
        } else if (std::strncmp(argument, "--codepage=", 11) == 0) {
            codePage = argument + 11;
        } else if (argument[0] == '-' || file) {
            std::fputs(usage, stderr);
            return 2;
        } else {
            file = argument;
        }
    }
    char reason[256];
    if (!chooseCodePage(codePage, std::getenv(codePageVariable), reason, sizeof reason)) {
        reportOnTerminal(reason);
        std::fputs(usage, stderr);
        return 2;
    }
    EditorWindow window;
    window.show();
    if (file) window.openChosenFile(file);
    return Fl::run();
}
