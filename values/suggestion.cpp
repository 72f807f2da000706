#include "values/suggestion.h"

#include <algorithm>
#include <cctype>
#include <cstddef>

namespace {

char lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Optimal string alignment distance: a swap of neighbours counts as one edit, as in "strenght".
std::size_t editDistance(const std::string& a, const std::string& b) {
    const std::size_t columns = b.size() + 1;
    std::vector<std::size_t> d((a.size() + 1) * columns);
    auto at = [&](std::size_t i, std::size_t j) -> std::size_t& { return d[i * columns + j]; };
    for (std::size_t i = 0; i <= a.size(); ++i) at(i, 0) = i;
    for (std::size_t j = 0; j <= b.size(); ++j) at(0, j) = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t cost = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
            at(i, j) = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + cost});
            if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) &&
                lower(a[i - 2]) == lower(b[j - 1]))
                at(i, j) = std::min(at(i, j), at(i - 2, j - 2) + 1);
        }
    return at(a.size(), b.size());
}

}  // namespace

std::string closestName(const std::string& given, const std::vector<std::string>& candidates) {
    constexpr std::size_t farthest = 2;
    // A word much longer than any name is no misspelling of one; this also keeps the work small.
    if (given.size() > 64) return "";
    std::size_t best = farthest + 1;
    const std::string* closest = nullptr;
    bool tied = false;
    for (const std::string& candidate : candidates) {
        std::size_t distance = editDistance(given, candidate);
        if (distance < best) {
            best = distance;
            closest = &candidate;
            tied = false;
        } else if (distance == best) {
            tied = true;
        }
    }
    // Half the word changed is another word, not a misspelling: "-x" is not "-h".
    if (!closest || tied || 2 * best >= given.size()) return "";
    return *closest;
}

std::string didYouMean(const std::string& given, const std::vector<std::string>& candidates,
                       const char* quote) {
    std::string name = closestName(given, candidates);
    return name.empty() ? "" : "; did you mean " + std::string(quote) + name + quote + "?";
}
