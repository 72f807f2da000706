#include "values/quoted_excerpt.h"

#include "values/utf8_text.h"

std::string quotedExcerpt(const std::string& value) {
    const std::size_t at = excerptLength(value.data(), value.size());
    std::string quoted = "\"" + escapedForTerminal(value.substr(0, at)) + "\"";
    if (at < value.size()) quoted += "...";
    return quoted;
}
