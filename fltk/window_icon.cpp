/*
 * Gives FLTK the built-in icon pixels as the default icons for new windows. The static flag makes
 * every call after the first do nothing.
 */
#include "fltk/window_icon.h"

#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Window.H>

#include <vector>

void useWindowIcon() {
    static bool done = false;
    if (done) return;
    done = true;
    std::vector<Fl_RGB_Image*> images;
    for (int i = 0; i < windowIconSizeCount; ++i) {
        const WindowIconPixels& size = windowIconSizes[i];
        // 4 is the bytes per pixel, as the rgba layout gives.
        images.push_back(new Fl_RGB_Image(size.rgba, size.width, size.height, 4));
    }
    // FLTK copies the images.
    Fl_Window::default_icons(const_cast<const Fl_RGB_Image**>(images.data()),
                             static_cast<int>(images.size()));
    for (Fl_RGB_Image* image : images) delete image;
}
