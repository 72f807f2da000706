// What every fuzz target checks with: a failed property aborts, so that libFuzzer keeps the
// input, and the record's bytes that the editor never interprets.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "record/record_layout.h"

inline void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

struct KeptRange {
    std::size_t offset, size;
};
constexpr KeptRange keptRanges[] = {
    {layout::unknown1Offset, layout::unknown1Size},
    {layout::unknown2Offset, layout::unknown2Size},
    {layout::unknown3Offset, layout::unknown3Size},
};
