// Writes the demo saved game: a synthetic file, never a real game's, for people to try.
#include <cstdio>
#include <exception>

#include "tests/fixtures/save_fixture.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-demo-save FILE\n");
        return 2;
    }
    try {
        writeBytes(argv[1], makeSave(demoRecord(), demoSaveLength, 2026));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make-demo-save: %s\n", error.what());
        return 1;
    }
    return 0;
}
