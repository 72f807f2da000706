// orvandel: the saved-game character editor for Linux. With a file argument it opens that
// saved game at start, as if it had been chosen in the open dialog.
#include <FL/Fl.H>

#include <cstdio>

#include "ui/fltk/fltk_editor.h"

int main(int argc, char** argv) {
    if (argc > 2) {
        std::fprintf(stderr, "usage: orvandel [SAVED-GAME]\n");
        return 2;
    }
    EditorWindow window;
    window.show();
    if (argc == 2) window.openChosenFile(argv[1]);
    return Fl::run();
}
