// FLTK's own minimal window, of the editor's size: the floor for the Linux program's start.
// Built four ways. Plain, it is an Fl_Window, whose background FLTK hands to the X server, which
// fills it the moment the window is mapped, before the program has drawn anything. With
// DOUBLE_BUFFERED it is an Fl_Double_Window, as the editor's is: nothing shows until the
// program's first frame is complete, so its first paint is that frame. With WITH_TEXT it also
// shows one line of text, which loads the first font.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>

#ifdef DOUBLE_BUFFERED
using MinimalWindow = Fl_Double_Window;
#else
using MinimalWindow = Fl_Window;
#endif

int main(int argc, char** argv) {
    MinimalWindow window(560, 380, "FLTK minimal window");
#ifdef WITH_TEXT
    Fl_Box label(20, 20, 200, 20, "Character's Name:");
#endif
    window.end();
    window.show(argc, argv);
    return Fl::run();
}
