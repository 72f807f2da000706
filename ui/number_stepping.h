// The small arrows of a number field: the upper adds 1, the lower subtracts 1, within a range
// that follows from the field's width on screen.
#pragma once

#include <cstddef>
#include <cstdint>

// Scroll codes as Windows sends them with WM_VSCROLL; every other code steps by 0.
constexpr std::uintptr_t scrollLineUp = 0;
constexpr std::uintptr_t scrollLineDown = 1;
constexpr std::uintptr_t scrollEnd = 8;  // follows every click on an arrow

// The buffer size with which a field of `fieldWidth` pixels is read before stepping: only its
// first width / 8 - 2 characters take part. Never more than scratchText holds.
std::size_t steppingTextSize(int fieldWidth);

// The text that a number field of `fieldWidth` pixels shows after a scroll message, given the
// text it showed. The value stays between 1 and 10^(width / 8 - 3) - 1 (a step that would leave
// that range is undone) and is rewritten in canonical form. The result is in scratchText;
// `shownText` may be scratchText itself.
const char* steppedNumberText(const char* shownText, int fieldWidth, std::uintptr_t scrollCode);
