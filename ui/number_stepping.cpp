/*
 * Steps a number field's value by one, reading at most as many characters as steppingTextSize
 * allows and writing the result into scratchText.
 */
#include "ui/number_stepping.h"

#include <cstdint>

#include "binding/decimal.h"

std::size_t steppingTextSize(int fieldWidth) {
    int characters = fieldWidth / 8 - 1;  // n - 2 characters and a NUL
    if (characters < 1) return 1;
    if (static_cast<std::size_t>(characters) > decimalTextSize) return decimalTextSize;
    return static_cast<std::size_t>(characters);
}

const char* steppedNumberText(const char* shownText, int fieldWidth, NumberStep numberStep) {
    int step = numberStep == NumberStep::Up ? 1 : numberStep == NumberStep::Down ? -1 : 0;
    int n = fieldWidth / 8;
    std::uint32_t limit = 10;
    // limit is 10^(n - 3): a 56-pixel field gives n = 7 and limit 10000, so steps stay below
    // 10000.
    for (int i = 0; i < n - 4; ++i) limit *= 10;

    // Only the characters that fit the field's reading buffer take part.
    std::size_t size = steppingTextSize(fieldWidth);
    std::size_t length = 0;
    for (; length + 1 < size && shownText[length] != '\0'; ++length)
        scratchText[length] = shownText[length];
    scratchText[length] = '\0';

    std::uint32_t value = static_cast<std::uint32_t>(parseDecimal(scratchText));
    std::uint32_t candidate = value + static_cast<std::uint32_t>(step);
    // A step reaching limit or 0 is undone; Down from 0 wraps past limit and so is undone too.
    if (candidate >= limit || candidate == 0) candidate = value;
    formatDecimal(candidate, scratchText);
    return scratchText;
}
