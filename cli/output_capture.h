// What a piece of code prints on standard output and standard error, kept rather than printed,
// so that it can be printed later, whole and in its order across the two streams.
#pragma once

#include <functional>
#include <string>
#include <vector>

// A piece of what was printed: what was written to one stream with nothing written to the other
// in between.
struct Printed {
    bool toError;  // standard error, not standard output
    std::string text;
};

// Runs `run` with what it writes to std::cout and std::cerr kept, piece by piece in the order it
// was written, and returns the pieces. The streams' buffers are swapped for the process, so one
// capture at a time; a stream that had failed still has failed afterwards.
std::vector<Printed> capturePrinted(const std::function<void()>& run);

// Writes each piece to its stream, in their order: standard output is flushed before each piece
// of standard error, and standard error after it.
void printPieces(const std::vector<Printed>& pieces);
