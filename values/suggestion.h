// "Did you mean": the one name that a misspelt word most likely meant, for the messages about an
// unknown command, option or field.
#pragma once

#include <string>
#include <vector>

// The candidate closest to `given` in edits (a letter added, dropped, changed, or two neighbours
// swapped; case ignored), when it is at most two edits away, less than half of `given` changed,
// and no other candidate is as close; otherwise the empty string.
std::string closestName(const std::string& given, const std::vector<std::string>& candidates);

// "; did you mean QUOTE+name+QUOTE?" for the closest candidate, or "" when there is none.
std::string didYouMean(const std::string& given, const std::vector<std::string>& candidates,
                       const char* quote);
