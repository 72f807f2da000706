// Numbers in the form are decimal text in which 0 is the empty text.
#pragma once

#include <cstddef>
#include <cstdint>

// Room for any text a number field is read into, and for any number written: 21 characters and
// a NUL.
constexpr std::size_t decimalTextSize = 22;

// Writes the digits of `value` and a NUL into `text` (at least 11 bytes): no sign, no leading
// zeros, and no digits at all for 0.
void formatDecimal(std::uint32_t value, char* text);

// Reads NUL-terminated `text` without validation: a leading '-' negates, and every other
// character adds (code - 48) mod 256 as a digit, wrapping modulo 2^32. Callers store the low
// bytes of the result, so "-5" in a one-byte field is 251.
std::int32_t parseDecimal(const char* text);
