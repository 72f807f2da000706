// orvandel-cli's own check of a command line (commandLineFault) against CLI11's reading of it,
// in one process: every command line that the check lets through is one that CLI11 takes, so no
// refusal of CLI11's, in its words, can reach a user.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/command_line_faults.h"

namespace {

// Words of every kind a command line holds: the commands, each option with and without a value
// attached, values, saves, changes, "-" (standard input), "--", an entry and a shell.
const std::vector<std::string> vocabulary = {
    "show",   "set",        "export", "import",        "history",     "restore", "completion",
    "bash",   "a.sav",      "hp=1",   "--json",        "--json=x",    "--wait",  "--wait=1",
    "1",      "--codepage", "--from", "--from=b.json", "-",           "--",      "-h",
    "--help", "--version",  "@0",     "--force",       "--no-history"};

struct Reading {
    std::string fault;    // commandLineFault's words; empty when it let the line through
    std::string refused;  // CLI11's refusal of a line let through, in its words
};

Reading read(const std::vector<std::string>& words) {
    std::vector<std::string> line = {"orvandel-cli"};
    line.insert(line.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (std::string& word : line) argv.push_back(word.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(line.size());

    CLI::App app{"", "orvandel-cli"};
    Arguments arguments;
    describeCommandLine(app, arguments);
    Reading reading;
    reading.fault = commandLineFault(app, argc, argv.data());
    if (!reading.fault.empty()) return reading;
    try {
        app.parse(argc, argv.data());
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() != 0) reading.refused = error.what();  // not help or version
    }
    return reading;
}

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += " " + word;
    return text;
}

TEST(CliCommandLine, EveryLineTheCheckLetsThroughIsOneTheParserTakes) {
    std::size_t lines = 0, faults = 0;
    const std::size_t n = vocabulary.size();
    // Every line of up to three words of the vocabulary: 26 + 26^2 + 26^3.
    for (std::size_t length = 1; length <= 3; ++length) {
        std::size_t count = 1;
        for (std::size_t i = 0; i < length; ++i) count *= n;
        for (std::size_t index = 0; index < count; ++index) {
            std::vector<std::string> words;
            for (std::size_t rest = index, i = 0; i < length; ++i, rest /= n)
                words.push_back(vocabulary[rest % n]);
            Reading reading = read(words);
            ++lines;
            if (!reading.fault.empty()) ++faults;
            EXPECT_EQ(reading.refused, "") << "CLI11 refuses" << joined(words);
        }
    }
    // Most such lines are wrong, but thousands reach the parser: the check is no wall.
    EXPECT_GT(lines - faults, lines / 10) << faults << " of " << lines << " refused";
}

// A few lines and what the check says of them, the parser agreeing where it lets them through.
TEST(CliCommandLine, TheCheckNamesTheWordAtFault) {
    const struct {
        std::vector<std::string> words;
        std::string fault;
    } cases[] = {
        {{"show", "--json", "a.sav", "--json"}, "--json is given more than once"},
        {{"--codepage=1252", "show", "--codepage", "1251", "a.sav"},
         "--codepage is given more than once"},
        {{"show", "--json=false", "a.sav"}, "show: --json takes no value ('--json=false')"},
        {{"import", "a.sav", "--from="}, "import: --from needs a value (JSON_FILE)"},
        {{"export", "a.sav", "b.sav"},
         "export: 'b.sav' is more than export takes: orvandel-cli export [--wait SECONDS] FILE"},
        {{"restore"}, "restore: FILE is required"},
        {{"show", "--wait", "--json", "a.sav"}, ""},  // --wait's value, whatever it looks like
        {{"show", "--", "--json"}, ""},
        {{"import", "-", "a.sav"}, ""},
        {{"export", "a.sav", "b.sav", "--help"}, ""},  // help is given whatever else is wrong
        {{"set"}, ""},                                 // set names what it lacks itself
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(joined(c.words));
        Reading reading = read(c.words);
        EXPECT_EQ(reading.fault, c.fault);
        EXPECT_EQ(reading.refused, "");
    }
}

}  // namespace
