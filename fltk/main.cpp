// orvandel: the saved-game character editor for Linux. With a file argument it opens that
// saved game at start, as if it had been chosen in the open dialog. Names are read and written
// in the code page that --codepage or the ORVANDEL_CODEPAGE environment variable chooses.
#include <FL/Fl.H>

#include <cstdio>
#include <cstdlib>

#include "fltk/fltk_editor.h"
#include "form/window_arguments.h"
#include "text/code_page.h"
#include "text/shown_text.h"

namespace {

constexpr const char* codePageOption = "--codepage";

}  // namespace

// Every argument is checked before any is acted on, so that a wrong one is never hidden behind
// --help or --version.
int main(int argc, char** argv) {
    const char* usage = windowUsage<WindowPlatform::Linux>();
    WindowArguments arguments;
    char problem[256];
    if (!readWindowArguments<WindowPlatform::Linux>(argc - 1, argv + 1, arguments, problem,
                                                    sizeof problem)) {
        reportOnTerminal(problem);
        std::fputs(usage, stderr);
        return 2;
    }
    const char* codePage = arguments.codePage;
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
    if (arguments.help || arguments.version) {
        char text[1024];
        if (arguments.help)
            windowHelp<WindowPlatform::Linux>(text, sizeof text);
        else
            windowVersion(text, sizeof text);
        std::fputs(text, stdout);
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
    if (arguments.file) window.openChosenFile(arguments.file);
    return Fl::run();
}
