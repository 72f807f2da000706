/*
 * Reads a window's command line into WindowArguments and writes its usage, help and version texts
 * into the caller's buffers through BoundedText. The platform template argument picks which words
 * and options apply. The templates are defined only here, so each platform's functions are
 * instantiated explicitly at the end. Reading stops at the first refused argument, and `read`
 * keeps whatever was set before it.
 */
#include "form/window_arguments.h"

#include <cstring>

#include "history/save_history.h"
#include "orvandel_version.h"
#include "text/bounded_text.h"
#include "text/code_page.h"
#include "text/shown_text.h"

namespace {

// Each platform's own words are arrays of their own, which a program that does not use them
// need not hold.
constexpr char codePageOption[] = "--codepage";
// sizeof counts the NUL, so this is the 10 characters of "--codepage", the prefix that the "="
// form is matched against.
constexpr std::size_t codePageOptionLength = sizeof codePageOption - 1;
constexpr char linuxUsage[] = "usage: orvandel [--codepage N] [--] [SAVED-GAME]\n";
constexpr char windowsUsage[] = "usage: orvandel [--] [SAVED-GAME]\n";
// Ends inside a parenthesis: windowHelp follows it with codePageVariable and ")\n" to finish the
// line.
constexpr char linuxOptions[] =
    "  -h, --help     print this help and exit\n"
    "  --version      print the version and exit\n"
    "  --codepage N   the Windows code page of names (default 1252; also ";
constexpr char windowsOptions[] =
    "  -h, --help, /?   show this help and exit\n"
    "  --version        show the version and exit\n";
constexpr char linuxHistoryPlace[] = "$XDG_STATE_HOME/orvandel/history; ";
constexpr char windowsHistoryPlace[] = "%LOCALAPPDATA%\\Orvandel\\history; ";

// An exact match only, so "--help=yes" or "-hv" is refused as unknown.
bool is(const char* argument, const char* option) {
    return std::strcmp(argument, option) == 0;
}

}  // namespace

template <WindowPlatform platform>
bool readWindowArguments(int count, const char* const* arguments, WindowArguments& read,
                         char* problem, std::size_t size) {
    constexpr bool onLinux = platform == WindowPlatform::Linux;
    BoundedText why = startText(problem, size);
    // Once "--" is seen, every later argument is a saved game, even "-x" or "/?".
    bool optionsEnded = false;
    for (int i = 0; i < count; ++i) {
        const char* argument = arguments[i];
        // A lone "-" is a name, not an option, and so is anything that does not start with '-'.
        if (optionsEnded || argument[0] != '-' || is(argument, "-")) {
            if (!onLinux && !optionsEnded && is(argument, "/?")) {
                read.help = true;
            } else if (read.file) {
                appendText(why, "more than one saved game given");
                return false;
            } else {
                read.file = argument;
            }
        } else if (is(argument, "--")) {
            optionsEnded = true;
        } else if (is(argument, "--help") || is(argument, "-h")) {
            read.help = true;
        } else if (is(argument, "--version")) {
            read.version = true;
        } else if (onLinux && is(argument, codePageOption)) {
            if (i + 1 == count) {
                appendText(why, "option '--codepage' needs a value");
                return false;
            }
            // The next argument is the value whatever it is, so "--codepage --help" sets codePage
            // to "--help". A later --codepage replaces an earlier one.
            read.codePage = arguments[++i];
        } else if (onLinux && std::strncmp(argument, codePageOption, codePageOptionLength) == 0 &&
                   argument[codePageOptionLength] == '=') {
            read.codePage = argument + codePageOptionLength + 1;
        } else {
            const std::size_t length = std::strlen(argument);
            // When excerptLength quotes less than the whole argument, "..." before the closing
            // quote marks the cut.
            const std::size_t quoted = excerptLength(argument, length);
            appendText(why, "unknown option '");
            appendText(why, argument, quoted);
            appendText(why, quoted < length ? "...'" : "'");
            return false;
        }
    }
    return true;
}

template <WindowPlatform platform>
const char* windowUsage() {
    return platform == WindowPlatform::Linux ? linuxUsage : windowsUsage;
}

template <WindowPlatform platform>
void windowHelp(char* text, std::size_t size) {
    constexpr bool onLinux = platform == WindowPlatform::Linux;
    BoundedText help = startText(text, size);
    appendText(help, windowUsage<platform>());
    appendText(help, "Opens the editor of a saved game's character, on SAVED-GAME if given.\n");
    if (onLinux) {
        appendText(help, linuxOptions);
        appendText(help, codePageVariable);
        appendText(help, ")\n");
    } else {
        appendText(help, windowsOptions);
    }
    appendText(help, "Every save first notes the character it replaces in the history of saves,\n");
    appendText(help, onLinux ? linuxHistoryPlace : windowsHistoryPlace);
    appendText(help, historySwitchVariable);
    appendText(help, "=off saves without it.\n");
}

void windowVersion(char* text, std::size_t size) {
    BoundedText version = startText(text, size);
    // ORVANDEL_VERSION is joined here by literal concatenation, so it must be a string literal.
    appendText(version, "orvandel " ORVANDEL_VERSION "\n");
}

// These are the only instances that other files can link against.
template bool readWindowArguments<WindowPlatform::Linux>(int, const char* const*, WindowArguments&,
                                                         char*, std::size_t);
template bool readWindowArguments<WindowPlatform::Windows>(int, const char* const*,
                                                           WindowArguments&, char*, std::size_t);
template const char* windowUsage<WindowPlatform::Linux>();
template const char* windowUsage<WindowPlatform::Windows>();
template void windowHelp<WindowPlatform::Linux>(char*, std::size_t);
template void windowHelp<WindowPlatform::Windows>(char*, std::size_t);
