// The window's command line as both windows read it.
#include "form/window_arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What one call of readWindowArguments left behind: whether it accepted the arguments, the fields
// it read, and the message it wrote into the problem buffer.
struct Reading {
    bool accepted;
    WindowArguments read;
    std::string problem;
};

// Runs the reader of one platform over `arguments` as given, with the count taken from the vector;
// the problem buffer starts as an empty string, so a reading that writes no message gives an empty
// `problem`.
template <WindowPlatform platform>
Reading readArguments(const std::vector<const char*>& arguments) {
    Reading reading;
    char problem[256] = "";
    reading.accepted =
        readWindowArguments<platform>(static_cast<int>(arguments.size()), arguments.data(),
                                      reading.read, problem, sizeof problem);
    reading.problem = problem;
    return reading;
}

// One row of the table: the arguments, whether the Linux and the Windows reader each accept them,
// and the file, help and version expected from a reader that accepts.
struct Case {
    std::vector<const char*> arguments;
    bool linuxTakes, windowsTakes;
    const char* file;  // when accepted
    bool help, version;
};

TEST(WindowArguments, EachPlatformTakesItsOwnOptions) {
    // The rows show that "--" makes the next argument a file even when it looks like an option,
    // that --codepage is taken only by the Linux reader, and that a second file or an unknown
    // option is refused by both.
    const Case cases[] = {
        {{}, true, true, nullptr, false, false},
        {{"a.sav"}, true, true, "a.sav", false, false},
        {{"-"}, true, true, "-", false, false},
        {{"--", "--help"}, true, true, "--help", false, false},
        {{"-h", "--version"}, true, true, nullptr, true, true},
        {{"/?"}, true, true, nullptr, false, false},  // a file on Linux, help on Windows
        {{"--", "/?"}, true, true, "/?", false, false},
        {{"--codepage", "1251", "a.sav"}, true, false, "a.sav", false, false},
        {{"--codepage=1251"}, true, false, nullptr, false, false},
        {{"a.sav", "b.sav"}, false, false, nullptr, false, false},
        {{"--help", "--bogus"}, false, false, nullptr, false, false},
    };
    for (const Case& test : cases) {
        std::string what;
        for (const char* argument : test.arguments) what += std::string(argument) + " ";
        SCOPED_TRACE(what);
        const Reading onLinux = readArguments<WindowPlatform::Linux>(test.arguments);
        const Reading onWindows = readArguments<WindowPlatform::Windows>(test.arguments);
        EXPECT_EQ(onLinux.accepted, test.linuxTakes) << onLinux.problem;
        EXPECT_EQ(onWindows.accepted, test.windowsTakes) << onWindows.problem;
        // A lone "/?" is the one row the two readers read differently: Linux takes it as a file
        // named "/?" and Windows as a request for help, so the row holds neither and these checks
        // add the difference for each platform.
        const bool slashHelp = test.arguments.size() == 1 && std::string(test.arguments[0]) == "/?";
        if (onLinux.accepted) {
            EXPECT_STREQ(onLinux.read.file, slashHelp ? "/?" : test.file);
            EXPECT_EQ(onLinux.read.help, test.help);
            EXPECT_EQ(onLinux.read.version, test.version);
        }
        if (onWindows.accepted) {
            EXPECT_STREQ(onWindows.read.file, test.file);
            EXPECT_EQ(onWindows.read.help, test.help || slashHelp);
            EXPECT_EQ(onWindows.read.version, test.version);
            // No row that the Windows reader accepts leaves a code page read.
            EXPECT_EQ(onWindows.read.codePage, nullptr);
        }
    }
}

TEST(WindowArguments, ARefusalNamesItsArgument) {
    const std::vector<const char*> codePage = {"--codepage"};
    EXPECT_EQ(readArguments<WindowPlatform::Linux>(codePage).problem,
              "option '--codepage' needs a value");
    EXPECT_EQ(readArguments<WindowPlatform::Windows>(codePage).problem,
              "unknown option '--codepage'");
    EXPECT_EQ(readArguments<WindowPlatform::Windows>({"a.sav", "b.sav"}).problem,
              "more than one saved game given");
    // Fifty x's make a 52-character option; the message shows only its first 40 characters,
    // followed by "...".
    const std::string longOption = "--" + std::string(50, 'x');
    EXPECT_EQ(readArguments<WindowPlatform::Windows>({longOption.c_str()}).problem,
              "unknown option '--" + std::string(38, 'x') + "...'");
}

TEST(WindowArguments, HelpNamesEachPlatformsOptionsAndHistory) {
    char linuxHelp[1024], windowsHelp[1024];
    windowHelp<WindowPlatform::Linux>(linuxHelp, sizeof linuxHelp);
    windowHelp<WindowPlatform::Windows>(windowsHelp, sizeof windowsHelp);
    // rfind from position 0 can only match at the start, so each check that it returns 0 tests
    // that the help text begins with that usage line.
    EXPECT_EQ(std::string(linuxHelp).rfind(windowUsage<WindowPlatform::Linux>(), 0), 0u);
    EXPECT_EQ(std::string(windowsHelp).rfind("usage: orvandel [--] [SAVED-GAME]\n", 0), 0u);
    EXPECT_NE(std::string(linuxHelp).find("--codepage N"), std::string::npos);
    EXPECT_EQ(std::string(windowsHelp).find("--codepage"), std::string::npos);
    EXPECT_NE(std::string(windowsHelp).find("-h, --help, /?"), std::string::npos);
    EXPECT_NE(std::string(windowsHelp).find("%LOCALAPPDATA%\\Orvandel\\history"),
              std::string::npos);
    char version[64];
    windowVersion(version, sizeof version);
    EXPECT_EQ(std::string(version).rfind("orvandel ", 0), 0u);
}

}  // namespace
