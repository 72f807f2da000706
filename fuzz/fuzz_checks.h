// What every fuzz target checks with: a failed property aborts, so that libFuzzer keeps the
// input. The record comparisons are the tests' own (tests/fixtures/save_fixture.h).
#pragma once

#include <cstdio>
#include <cstdlib>

#include "tests/fixtures/save_fixture.h"

inline void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}
