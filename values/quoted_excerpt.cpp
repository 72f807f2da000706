#include "values/quoted_excerpt.h"

#include "text/code_page.h"
#include "values/utf8_text.h"

std::string quotedExcerpt(const std::string& value) {
    // Cut after whole characters; a byte that begins none counts as one.
    std::size_t at = 0;
    for (std::size_t characters = 0; at < value.size() && characters < excerptCharacters;
         ++characters) {
        std::uint32_t codePoint = 0;
        std::size_t length = decodeUtf8(value.data() + at, value.size() - at, &codePoint);
        at += length > 0 ? length : 1;
    }
    std::string quoted = "\"" + escapedForTerminal(value.substr(0, at)) + "\"";
    if (at < value.size()) quoted += "...";
    return quoted;
}
