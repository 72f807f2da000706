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

}  // namespace

std::vector<Printed> capturePrinted(const std::function<void()>& run) {
    std::vector<Printed> printed;
    Capture out(printed, false), err(printed, true);
    // Swapping a stream's buffer clears its state: a standard output that has already failed
    // must still be known to have failed afterwards.
    std::ios::iostate outState = std::cout.rdstate(), errState = std::cerr.rdstate();
    std::streambuf* realOut = std::cout.rdbuf(&out);
    std::streambuf* realErr = std::cerr.rdbuf(&err);
    run();
    std::cout.rdbuf(realOut);
    std::cerr.rdbuf(realErr);
    std::cout.clear(outState);
    std::cerr.clear(errState);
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
