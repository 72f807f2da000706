// The small arrows of a number field: the upper adds 1, the lower subtracts 1, within a range
// that follows from the field's width on screen.
#pragma once

#include <cstddef>

// What a click on an arrow asks: a step, then no step once the click ends, which only rewrites
// the text.
enum class NumberStep { Up, Down, Rewrite };

// The buffer size with which a field of `fieldWidth` pixels is read before stepping: only its
// first width / 8 - 2 characters take part. Never more than scratchText holds.
std::size_t steppingTextSize(int fieldWidth);

// The text that a number field of `fieldWidth` pixels shows after `step`, given the text it
// showed. The value stays between 1 and 10^(width / 8 - 3) - 1 (a step that would leave
// that range is undone) and is rewritten in canonical form. The result is in scratchText;
// `shownText` may be scratchText itself.
const char* steppedNumberText(const char* shownText, int fieldWidth, NumberStep step);
