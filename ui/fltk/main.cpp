// orvandel: the saved-game character editor for Linux. With a file argument it opens that
// saved game at start, as if it had been chosen in the open dialog. Names are read and written
// in the code page that --codepage or the ORVANDEL_CODEPAGE environment variable chooses.
#include <FL/Fl.H>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "record/code_page.h"
#include "ui/fltk/fltk_editor.h"

namespace {

constexpr const char* usage = "usage: orvandel [--codepage N] [SAVED-GAME]";

}  // namespace

int main(int argc, char** argv) {
    const char* codePage = nullptr;
    const char* file = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (std::strcmp(argument, "--codepage") == 0 && i + 1 < argc) {
            codePage = argv[++i];
        } else if (std::strncmp(argument, "--codepage=", 11) == 0) {
            codePage = argument + 11;
        } else if (argument[0] == '-' || file) {
            std::fprintf(stderr, "%s\n", usage);
            return 2;
        } else {
            file = argument;
        }
    }
    char reason[256];
    if (!chooseCodePage(codePage, std::getenv(codePageVariable), reason, sizeof reason)) {
        reportOnTerminal(reason);
        std::fprintf(stderr, "%s\n", usage);
        return 2;
    }
    EditorWindow window;
    window.show();
    if (file) window.openChosenFile(file);
    return Fl::run();
}
