// Each program's options, commands, environment variables and exit codes are told in three
// places: its --help, its manual page and the README's list of its options. A name that one of
// them gives and another lacks is an option added, renamed or dropped in one place only.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Names = std::set<std::string>;

// What one place says about a program.
struct Told {
    Names options, commands, environment, exitCodes;
};

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot read " << path;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Standard output of `command`, run by the shell.
std::string outputOf(const std::string& command) {
    std::string output;
    std::FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr) << command;
    if (!pipe) return output;
    char buffer[4096];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, count);
    EXPECT_EQ(pclose(pipe), 0) << command;
    return output;
}

Names matches(const std::string& text, const std::regex& pattern, int group = 1) {
    Names names;
    for (std::sregex_iterator at(text.begin(), text.end(), pattern), end; at != end; ++at)
        names.insert((*at)[group].str());
    return names;
}

// "-h", "--codepage" and the like; a hyphen inside a word ("read-only") is none.
Names optionsIn(const std::string& text) {
    return matches(text, std::regex(R"((?:^|[^\w-])(--?[a-z][a-z-]*))"));
}

Names environmentIn(const std::string& text) {
    return matches(text, std::regex(R"((ORVANDEL_[A-Z_]+))"));
}

Names numbersIn(const std::string& text) {
    return matches(text, std::regex(R"((\d+))"));
}

// The lines from the one that `heading` matches up to the first that `end` matches.
std::string block(const std::string& text, const std::regex& heading, const std::regex& end) {
    std::istringstream lines(text);
    std::string line, found;
    bool inside = false;
    while (std::getline(lines, line)) {
        if (inside && std::regex_search(line, end)) break;
        if (inside) found += line + "\n";
        if (!inside && std::regex_search(line, heading)) inside = true;
    }
    return found;
}

// --help: the options anywhere in it; the commands and exit codes of their blocks, a line each,
// indented by two spaces.
Told fromHelp(const std::string& help) {
    Told told;
    told.options = optionsIn(help);
    told.environment = environmentIn(help);
    told.commands = matches(block(help, std::regex("^Commands"), std::regex("^\\S|^$")),
                            std::regex(R"((?:^|\n)  ([a-z]+) )"));
    std::string exits =
        block(help, std::regex("^Exit (codes|status)", std::regex::icase), std::regex("^\\S|^$"));
    told.exitCodes = matches(exits, std::regex(R"((?:^|\n)  (\d+(, \d+)*))"));
    Names codes;
    for (const std::string& line : told.exitCodes)
        for (const std::string& code : numbersIn(line)) codes.insert(code);
    told.exitCodes = codes;
    return told;
}

// The page's text without roff's escapes: "\-\-wait" is --wait, "\fB" goes.
std::string withoutEscapes(std::string text) {
    text = std::regex_replace(text, std::regex(R"(\\f[BIRP])"), "");
    return std::regex_replace(text, std::regex(R"(\\-)"), "-");
}

std::string section(const std::string& page, const char* name) {
    return block(page, std::regex(std::string("^\\.SH \"?") + name), std::regex("^\\.SH"));
}

// The manual page: OPTIONS, the commands of SYNOPSIS (a bold word of its own line), the
// variables of ENVIRONMENT and the tags of EXIT STATUS.
Told fromManualPage(const std::string& source, const std::string& program) {
    std::string page = withoutEscapes(source);
    Told told;
    told.options = optionsIn(section(page, "OPTIONS"));
    told.environment = environmentIn(section(page, "ENVIRONMENT"));
    for (const std::string& word :
         matches(section(page, "SYNOPSIS"), std::regex(R"((?:^|\n)\.B ([a-z][a-z-]*)(?=\n))")))
        if (word != program) told.commands.insert(word);
    for (const std::string& tag :
         matches(section(page, "EXIT STATUS"), std::regex(R"(\.TP\n(\.BR? [^\n]*))")))
        for (const std::string& code : numbersIn(tag)) told.exitCodes.insert(code);
    return told;
}

// The item "- NAME: ..." of a Markdown list, with the lines that continue it.
std::string listItem(const std::string& list, const std::string& name) {
    std::istringstream lines(list);
    std::string line, item;
    bool inside = false;
    while (std::getline(lines, line)) {
        if (inside && line.rfind("  ", 0) != 0) break;
        if (inside || line.rfind("- " + name + ":", 0) == 0) {
            item += line + "\n";
            inside = true;
        }
    }
    return item;
}

// The README's "### Options of PROGRAM": options anywhere in it, the commands and exit codes of
// its "- Commands:" and "- Exit codes:" items, each quoted in backticks.
Told fromReadme(const std::string& readme, const std::string& program) {
    std::string list =
        block(readme, std::regex("^### Options of " + program + "$"), std::regex("^#"));
    EXPECT_FALSE(list.empty()) << "README.md has no \"### Options of " << program << "\"";
    Told told;
    told.options = optionsIn(list);
    told.environment = environmentIn(list);
    told.commands = matches(listItem(list, "Commands"), std::regex("`([a-z]+)`"));
    told.exitCodes = matches(listItem(list, "Exit codes"), std::regex("`(\\d+)`"));
    return told;
}

std::string listed(const Names& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
    return "{" + text + "}";
}

void expectAlike(const char* what, const Names& help, const Names& page, const Names& readme) {
    EXPECT_EQ(help, page) << what << ": --help " << listed(help) << ", manual page "
                          << listed(page);
    EXPECT_EQ(help, readme) << what << ": --help " << listed(help) << ", README " << listed(readme);
}

struct Program {
    std::string name, path;
    std::vector<std::string> helpArguments;  // each run whose output is the program's help
    bool helpGivesExitCodes;
};

void expectOneStory(const Program& program) {
    SCOPED_TRACE(program.name);
    std::string help;
    for (const std::string& arguments : program.helpArguments)
        help += outputOf("env -u DISPLAY -u WAYLAND_DISPLAY '" + program.path + "' " + arguments);
    ASSERT_FALSE(help.empty());
    Told fromItsHelp = fromHelp(help);
    Told fromPage = fromManualPage(
        readFile(std::string(ORVANDEL_SOURCE_DIR) + "/packaging/" + program.name + ".1.in"),
        program.name);
    Told fromList =
        fromReadme(readFile(std::string(ORVANDEL_SOURCE_DIR) + "/README.md"), program.name);

    EXPECT_FALSE(fromItsHelp.options.empty());
    expectAlike("options", fromItsHelp.options, fromPage.options, fromList.options);
    expectAlike("commands", fromItsHelp.commands, fromPage.commands, fromList.commands);
    expectAlike("environment", fromItsHelp.environment, fromPage.environment, fromList.environment);
    EXPECT_FALSE(fromPage.exitCodes.empty());
    EXPECT_EQ(fromPage.exitCodes, fromList.exitCodes)
        << "exit codes: manual page " << listed(fromPage.exitCodes) << ", README "
        << listed(fromList.exitCodes);
    // A help that lists exit codes lists them all.
    if (program.helpGivesExitCodes || !fromItsHelp.exitCodes.empty()) {
        EXPECT_EQ(fromItsHelp.exitCodes, fromPage.exitCodes)
            << "exit codes: --help " << listed(fromItsHelp.exitCodes) << ", manual page "
            << listed(fromPage.exitCodes);
    }
}

TEST(OptionsAgree, OrvandelCliTellsOneStoryInHelpManualPageAndReadme) {
    expectOneStory({"orvandel-cli",
                    ORVANDEL_CLI,
                    {"--help", "show --help", "set --help", "export --help", "import --help",
                     "history --help", "restore --help"},
                    true});
}

#ifdef ORVANDEL_PROGRAM
TEST(OptionsAgree, OrvandelTellsOneStoryInHelpManualPageAndReadme) {
    expectOneStory({"orvandel", ORVANDEL_PROGRAM, {"--help"}, false});
}
#endif

}  // namespace
