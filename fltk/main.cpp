// orvandel: the saved-game character editor for Linux. With a file argument it opens that
// saved game at start, as if it had been chosen in the open dialog. Names are read and written
// in the code page that --codepage or the ORVANDEL_CODEPAGE environment variable chooses.
#include <FL/Fl.H>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fltk/fltk_editor.h"
#include "history/save_history.h"
#include "orvandel_version.h"
#include "text/code_page.h"
#include "text/shown_text.h"

namespace {

constexpr const char* codePageOption = "--codepage";
constexpr const char* usage = "usage: orvandel [--codepage N] [--] [SAVED-GAME]\n";

}  // namespace

// Every argument is checked before any is acted on, so that a wrong one is never hidden behind
// --help or --version.
int main(int argc, char** argv) {
    const char* codePage = nullptr;
    const char* file = nullptr;
    bool help = false, version = false, optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        char problem[128];
        problem[0] = '\0';
        if (optionsEnded || argument[0] != '-' || std::strcmp(argument, "-") == 0) {
            if (file)
                std::snprintf(problem, sizeof problem, "more than one saved game given");
            else
                file = argument;
        } else if (std::strcmp(argument, "--") == 0) {
            optionsEnded = true;
        } else if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
            help = true;
        } else if (std::strcmp(argument, "--version") == 0) {
            version = true;
        } else if (std::strcmp(argument, "--codepage") == 0) {
            if (i + 1 < argc)
                codePage = argv[++i];
            else
                std::snprintf(problem, sizeof problem, "option '--codepage' needs a value");
        } else if (std::strncmp(argument, "--codepage=", 11) == 0) {
            codePage = argument + 11;
        } else {
            const std::size_t length = std::strlen(argument);
            const std::size_t quoted = excerptLength(argument, length);
            std::snprintf(problem, sizeof problem, "unknown option '%.*s%s'",
                          static_cast<int>(quoted), argument, quoted < length ? "..." : "");
        }
        if (problem[0] != '\0') {
            reportOnTerminal(problem);
            std::fputs(usage, stderr);
            return 2;
        }
    }
    // A code page given as an option is an argument like the others; the environment's is
    // looked at only when a window is to be shown.
    char reason[256];
    const CodePageChoice given = chooseCodePage(codePage, nullptr, fallbackCodePage);
    if (codePage && !given.codePage) {
        describeCodePageChoice(given, codePageOption, reason, sizeof reason);
        reportOnTerminal(reason);
        std::fputs(usage, stderr);
        return 2;
    }
    // Answered before any window exists, so that they need no display.
    if (help) {
        std::printf(
            "%sOpens the editor of a saved game's character, on SAVED-GAME if given.\n"
            "  -h, --help     print this help and exit\n"
            "  --version      print the version and exit\n"
            "  --codepage N   the Windows code page of names (default 1252; also %s)\n"
            "Every save first notes the character it replaces in the history of saves,\n"
            "$XDG_STATE_HOME/orvandel/history; %s=off saves without it.\n",
            usage, codePageVariable, historySwitchVariable);
        return 0;
    }
    if (version) {
        std::printf("orvandel %s\n", ORVANDEL_VERSION);
        return 0;
    }
    const CodePageChoice chosen =
        chooseCodePage(codePage, std::getenv(codePageVariable), fallbackCodePage);
    if (!chosen.codePage) {
        describeCodePageChoice(chosen, codePageOption, reason, sizeof reason);
        reportOnTerminal(reason);
        std::fputs(usage, stderr);
        return 2;
    }
    EditorWindow window;
    window.useCodePage(*chosen.codePage);
    window.show();
    if (file) window.openChosenFile(file);
    return Fl::run();
}
