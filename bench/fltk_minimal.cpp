// FLTK's own minimal window, of the editor's size: the floor for the Linux program's start.
#include <FL/Fl.H>
#include <FL/Fl_Window.H>

int main(int argc, char** argv) {
    Fl_Window window(560, 380, "FLTK minimal window");
    window.end();
    window.show(argc, argv);
    return Fl::run();
}
