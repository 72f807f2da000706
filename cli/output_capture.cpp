#include "cli/output_capture.h"

#include <iostream>
#include <streambuf>

namespace {

// A stream buffer that keeps what is written to it as pieces.
class Capture : public std::streambuf {
  public:
    Capture(std::vector<Printed>& into, bool toError) : into_(into), toError_(toError) {}

  protected:
    int_type overflow(int_type c) override {
        if (c != traits_type::eof()) {
            char character = traits_type::to_char_type(c);
            xsputn(&character, 1);
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        if (into_.empty() || into_.back().toError != toError_) into_.push_back({toError_, ""});
        into_.back().text.append(text, static_cast<std::size_t>(count));
        return count;
    }

  private:
    std::vector<Printed>& into_;
    bool toError_;
};

thread_local std::ostream* capturedOutput = nullptr;
thread_local std::ostream* capturedError = nullptr;

}  // namespace

std::ostream& standardOutput() {
    return capturedOutput ? *capturedOutput : std::cout;
}

std::ostream& standardError() {
    return capturedError ? *capturedError : std::cerr;
}

std::vector<Printed> capturePrinted(const std::function<void()>& run) {
    std::vector<Printed> printed;
    Capture outBuffer(printed, false), errorBuffer(printed, true);
    std::ostream out(&outBuffer), error(&errorBuffer);
    // What was printed to before, put back however run() ends.
    struct Restore {
        std::ostream *output, *error;
        ~Restore() {
            capturedOutput = output;
            capturedError = error;
        }
    } restore{capturedOutput, capturedError};
    capturedOutput = &out;
    capturedError = &error;
    run();
    return printed;
}

void printPieces(const std::vector<Printed>& pieces) {
    for (const Printed& piece : pieces) {
        if (piece.toError) {
            std::cout.flush();
            std::cerr << piece.text << std::flush;
        } else {
            std::cout << piece.text;
        }
    }
}
