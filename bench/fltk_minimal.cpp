// FLTK's own minimal window, of the editor's size: the floor for the Linux program's start.
// Built a second time with WITH_TEXT, where it also shows one line of text, to show what loading
// a font costs the first paint.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Window.H>

int main(int argc, char** argv) {
    Fl_Window window(560, 380, "FLTK minimal window");
#ifdef WITH_TEXT
    Fl_Box label(20, 20, 200, 20, "Character's Name:");
#endif
    window.end();
    window.show(argc, argv);
    return Fl::run();
}
