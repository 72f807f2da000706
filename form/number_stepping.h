// The small arrows of a number field: the upper adds 1, the lower subtracts 1, within the range of
// the field's digit count (RecordField::digits).
#pragma once

#include <cstddef>

// What a click on an arrow asks: a step, then no step once the click ends, which only rewrites
// the text.
enum class NumberStep { Up, Down, Rewrite };

// The buffer size with which a field of `digits` digits is read before stepping: only its first
// digits + 1 characters take part. Never more than decimalTextSize (fields/decimal.h).
std::size_t steppingTextSize(int digits);

// The text that a number field of `digits` digits (1 to 9) shows after `step`, given the text it
// showed. The value stays between 1 and 10^digits - 1 (a step that would leave that range is
// undone) and is rewritten in canonical form into `stepped`, which holds decimalTextSize
// characters; returns `stepped`. `shownText` may be `stepped` itself.
const char* steppedNumberText(const char* shownText, int digits, NumberStep step, char* stepped);
