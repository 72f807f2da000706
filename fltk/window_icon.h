// The window's icon: the package's drawing, rendered at a few sizes when the program is built
// and kept in it as pixels, so that the window shows it wherever the program was copied.
#pragma once

struct WindowIconPixels {
    int width, height;
    const unsigned char* rgba;  // width * height pixels of 4 bytes, row by row
};

// Generated at build time from packaging/orvandel.svg.
extern const WindowIconPixels windowIconSizes[];
extern const int windowIconSizeCount;

// Gives every window made from now on the icon (_NET_WM_ICON on X11).
void useWindowIcon();
