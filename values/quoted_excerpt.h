// A value that the user gave, as an error message may quote it: short, and safe to print.
#pragma once

#include <string>

#include "text/shown_text.h"  // excerptCharacters

// `value` in double quotes: at most `excerptCharacters` characters, then "..." when it goes on.
// Control characters and bytes that are not UTF-8 are escaped as everything bound for the
// terminal is (\x1b); a cut never splits a character.
std::string quotedExcerpt(const std::string& value);
