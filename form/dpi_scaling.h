// The form's pixel values are drawn for 96 dots per inch; a window on a screen of another DPI
// shows each of them scaled by dpi / 96, so that it keeps its look at any size and stays sharp.
#pragma once

constexpr int layoutDpi = 96;

// `value` scaled by dpi / 96 and rounded to the nearest pixel, halves away from zero, as
// Windows's MulDiv rounds. At 96 every value stays as it is. Exact in 64 bits for every int.
constexpr int scaledToDpi(int value, int dpi) {
    long long product = static_cast<long long>(value) * dpi;
    long long magnitude = (product < 0 ? -product : product) + layoutDpi / 2;
    long long rounded = magnitude / layoutDpi;
    return static_cast<int>(product < 0 ? -rounded : rounded);
}
