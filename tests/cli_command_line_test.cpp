// orvandel-cli's own check of a command line (commandLineFault) against CLI11's reading of it,
// in one process: every command line that the check lets through is one that CLI11 takes, so no
// refusal of CLI11's, in its words, can reach a user. And a line read against its command alone
// (readCommandLine) comes to what it comes to against every command.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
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

// `words` after the program's name, as main() is given them.
struct MainArguments {
    std::vector<std::string> line;
    std::vector<char*> argv;
    explicit MainArguments(const std::vector<std::string>& words) : line{"orvandel-cli"} {
        line.insert(line.end(), words.begin(), words.end());
        for (std::string& word : line) argv.push_back(word.data());
        argv.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(line.size()); }
};

struct Reading {
    std::string fault;    // commandLineFault's words; empty when it let the line through
    std::string refused;  // CLI11's refusal of a line let through, in its words
};

Reading read(const std::vector<std::string>& words) {
    MainArguments given(words);
    const int argc = given.argc();
    std::vector<char*>& argv = given.argv;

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

// What a reading of a command line came to, everything that the program goes on with.
std::string outcome(const CommandLine& line, const std::string& printed) {
    const Arguments& a = line.arguments;
    std::string text = "fault: " + line.fault + "\nprinted: " + printed +
                       "\nended: " + (line.ended ? std::to_string(*line.ended) : "no");
    if (!line.fault.empty() || line.ended) return text;
    auto list = [](const std::vector<std::string>& words) { return "[" + joined(words) + " ]"; };
    const CLI::App* command = nullptr;
    for (const CLI::App* described :
         {a.show, a.set, a.exportCommand, a.import, a.history, a.restore, a.completion})
        if (given(described)) command = described;
    int waits = 0;
    for (const CLI::Option* wait : a.waitOptions) waits += wait->count() > 0;
    return text + "\ncommand: " + (command ? command->get_name() : "none") +
           "\nfiles: " + list(a.files) + " json: " + std::to_string(a.json) + "\nfile: " + a.file +
           " jsonFile: " + a.jsonFile +
           " from: " + std::to_string(given(a.import) && a.fromOption->count() > 0) +
           "\nset: " + list(a.setArguments) + " import: " + list(a.importFiles) +
           "\nwait: " + std::to_string(waits) + " " + a.waitText +
           "\ncodepage: " + std::to_string(a.codePageOption->count()) + " " + a.codePage +
           " noHistory: " + std::to_string(a.noHistory) + "\nhistory: " + list(a.historyFiles) +
           " json: " + std::to_string(a.historyJson) + "\nrestore: " + a.restoreFile + " " +
           a.restoreEntry + " at: " + a.restoreTime + " force: " + std::to_string(a.force) +
           "\nshell: " + a.shell;
}

// The line read as the program reads it, and read against the whole description: the same
// outcome. Returns whether the first reading needed the whole description.
bool readsAlike(const std::vector<std::string>& words) {
    MainArguments given(words);
    const int argc = given.argc();
    std::vector<char*>& argv = given.argv;
    std::ostringstream needed, whole;
    const std::unique_ptr<CommandLine> first = readCommandLine(argc, argv.data(), needed);
    const std::unique_ptr<CommandLine> second = readCommandLine(argc, argv.data(), whole, true);
    EXPECT_TRUE(second->whole);
    EXPECT_EQ(outcome(*first, needed.str()), outcome(*second, whole.str()))
        << "read differently:" << joined(words);
    return first->whole;
}

// A line that names a command is read against that command alone, unless it needs the others:
// its fault, help, arguments and exit must be those of the whole description.
TEST(CliCommandLine, ALineReadAgainstItsCommandAloneReadsAsAgainstEveryCommand) {
    std::vector<std::string> words = vocabulary;
    // A misspelt command and a misspelt option.
    for (const char* word : {"shw", "--jsn"}) words.push_back(word);
    std::size_t lines = 0, alone = 0;
    for (std::size_t length = 1; length <= 3; ++length) {
        std::size_t count = 1;
        for (std::size_t i = 0; i < length; ++i) count *= words.size();
        for (std::size_t index = 0; index < count; ++index) {
            std::vector<std::string> line;
            for (std::size_t rest = index, i = 0; i < length; ++i, rest /= words.size())
                line.push_back(words[rest % words.size()]);
            ++lines;
            alone += !readsAlike(line);
        }
    }
    // Most of them are faults or help, read again in full; two thousand are not.
    EXPECT_GT(alone, lines / 20) << alone << " of " << lines << " read against one command";

    // Longer lines, and the commands' own words where another command or an option's value is.
    const struct {
        std::vector<std::string> words;
        bool alone;  // read against its command alone
    } cases[] = {
        {{"show", "a.sav"}, true},
        {{"--codepage", "1251", "--no-history", "set", "a.sav", "hp=1", "--wait", "2"}, true},
        {{"set", "--wait=0.5", "a.sav", "b.sav", "level=Hero", "--codepage=1252"}, true},
        {{"import", "--from", "b.json", "a.sav", "c.sav", "--wait", "1"}, true},
        {{"restore", "--force", "--at", "2026-12-13T07:45:34.123Z", "a.sav", "--no-history"}, true},
        {{"restore", "a.sav", "@2", "--", "-x"}, false},
        {{"history", "--json", "--", "--json", "show"}, true},
        {{"history", "show", "set", "export"}, true},
        {{"show", "--wait", "set", "a.sav"}, true},
        {{"--codepage", "show", "set", "a.sav", "hp=1"}, false},
        {{"--codepage", "show", "show", "a.sav"}, true},  // the code page "show"
        {{"--", "show", "a.sav"}, false},
        {{"shwo", "a.sav"}, false},
        {{"show", "--jsn", "a.sav"}, false},
        {{"show", "a.sav", "--from", "b.json"}, false},
        {{"show", "--at", "x", "a.sav"}, false},
        {{"--codpage", "1251", "export", "a.sav"}, false},
        {{"import", "-x", "a.sav", "b.json"}, false},
        {{"export", "a.sav", "b.sav", "c.sav"}, false},
        {{"restore", "--at"}, false},
        {{"show", "a.sav", "--help"}, false},
        {{"-h", "import"}, false},
        {{"set", "--version"}, false},
        {{"completion", "bash"}, false},
        {{"completion", "show"}, false},
        {{"--no-history"}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(!readsAlike(c.words), c.alone) << joined(c.words);
}

}  // namespace
