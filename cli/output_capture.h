// What a piece of code prints on standard output and standard error, kept rather than printed,
// so that it can be printed later, whole and in its order across the two streams. Code that may
// run captured prints through standardOutput() and standardError(), never std::cout and
// std::cerr, so that threads each capture their own.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

// A piece of what was printed: what was written to one stream with nothing written to the other
// in between.
struct Printed {
    bool toError;  // standard error, not standard output
    std::string text;
};

// Where this thread prints: std::cout and std::cerr, or, while capturePrinted runs on this
// thread, its captures.
std::ostream& standardOutput();
std::ostream& standardError();

// Runs `run` with what it prints on this thread through standardOutput() and standardError()
// kept, piece by piece in the order it was written, and returns the pieces. Other threads print
// as they did, and may capture at the same time.
std::vector<Printed> capturePrinted(const std::function<void()>& run);

// Writes each piece to its stream, in their order: standard output is flushed before each piece
// of standard error, and standard error after it.
void printPieces(const std::vector<Printed>& pieces);
