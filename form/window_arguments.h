// The window's command line, read alike by every window: which saved game to open, what each
// option asks, why an argument is refused, and the texts of --help and --version. The Windows
// window also takes "/?" for help, as Windows programs do, and has no --codepage: it passes
// names through in the system's code page. The platform is a template argument, so that each
// program holds only its own texts.
#pragma once

#include <cstddef>

enum class WindowPlatform { Linux, Windows };

struct WindowArguments {
    const char* file = nullptr;      // the saved game to open at start
    const char* codePage = nullptr;  // --codepage's value (Linux)
    bool help = false;
    bool version = false;
};

// Reads `count` arguments (the program's name not among them), every one before any is acted
// on, so that a wrong one is never hidden behind --help or --version; `--` ends the options.
// False when one is wrong, with why in `problem` ("unknown option '--bogus'", at most size - 1
// bytes and a NUL); the usage follows it wherever it is shown.
template <WindowPlatform platform>
bool readWindowArguments(int count, const char* const* arguments, WindowArguments& read,
                         char* problem, std::size_t size);

// "usage: orvandel [--codepage N] [--] [SAVED-GAME]\n", without --codepage on Windows.
template <WindowPlatform platform>
const char* windowUsage();

// The usage, what the program does, each option, and where the history is, each line ending in
// '\n'. At most size - 1 bytes and a NUL.
template <WindowPlatform platform>
void windowHelp(char* text, std::size_t size);

// "orvandel 0.1.0\n". At most size - 1 bytes and a NUL.
void windowVersion(char* text, std::size_t size);
