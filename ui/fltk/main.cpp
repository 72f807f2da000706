// orvandel: the saved-game character editor for Linux. With a file argument it opens that
// saved game at start, as if it had been chosen in the open dialog.
#include <FL/Fl.H>

#include <cstdio>
#include <cstring>

#include "orvandel_version.h"
#include "ui/fltk/fltk_editor.h"

namespace {

constexpr const char* usage = "usage: orvandel [SAVED-GAME]\n";

}  // namespace

int main(int argc, char** argv) {
    // Answered before any window exists, so that they need no display.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf(
            "%sOpens the editor of a saved game's character, on SAVED-GAME if given.\n"
            "  -h, --help     print this help and exit\n"
            "  --version      print the version and exit\n",
            usage);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("orvandel %s\n", ORVANDEL_VERSION);
        return 0;
    }
    if (argc > 2) {
        std::fputs(usage, stderr);
        return 2;
    }
    EditorWindow window;
    window.show();
    if (argc == 2) window.openChosenFile(argv[1]);
    return Fl::run();
}
