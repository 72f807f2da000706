// orvandel-cli's command line as the parser (CLI11) takes it: the commands, their options and
// arguments, and where each lands. The program reads its arguments through it; the completion
// scripts and the tests read what it declares.
#pragma once

#include <CLI/CLI.hpp>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// What a command line gave, once parsed.
struct Arguments {
    std::vector<std::string> files;         // show
    bool json = false;                      // show --json
    std::string file;                       // export
    std::string jsonFile;                   // import: --from, or the second of FILE JSON_FILE
    std::vector<std::string> setArguments;  // set: saves and NAME=VALUEs
    std::vector<std::string> importFiles;   // import: FILE JSON_FILE, or the saves with --from
    std::string waitText;                   // --wait of any command
    std::vector<CLI::Option*> waitOptions;  // whether --wait was given at all: 0 is not none
    std::string codePage;                   // --codepage
    bool noHistory = false;                 // --no-history
    std::vector<std::string> historyFiles;  // history
    bool historyJson = false;               // history --json
    std::string restoreFile, restoreEntry;  // restore FILE [@N]
    std::string restoreTime;                // restore --at TIME
    bool force = false;                     // restore --force
    std::string shell;                      // completion SHELL
    CLI::Option* codePageOption = nullptr;
    CLI::Option* fromOption = nullptr;  // import's, when import is described
    // The commands; nullptr for those left out of the description (readCommandLine).
    CLI::App *show = nullptr, *set = nullptr, *exportCommand = nullptr, *import = nullptr,
             *history = nullptr, *restore = nullptr, *completion = nullptr;
};

// Whether `command` is the one the command line gave: never one left out of the description.
inline bool given(const CLI::App* command) {
    return command && *command;
}

// Declares the program's commands, options and arguments in `app`, each landing in `arguments`,
// with the program's help.
void describeCommandLine(CLI::App& app, Arguments& arguments);

// A command line read, and the description it was read against.
struct CommandLine {
    CLI::App app{"Shows and edits the character of a saved game (*.sav).", "orvandel-cli"};
    Arguments arguments;
    // Whether every command was described, or only the one that the line names.
    bool whole = false;
    // Why the line was refused, in the program's words; empty when it was read.
    std::string fault;
    // Set when the line asked for help or the version, printed then: the exit code.
    std::optional<int> ended;
};

// Reads `argv`: first against a description of the program's options and only the command that
// it names, which is all that a line holding no fault and no call for help needs, at a third of
// the cost; against the whole description (all of it with `whole`) when it names no command, or
// names completion, or that reading refuses it or asks for help. So every fault, help text and
// completion script comes from the whole description, as CLI11 and commandLineFault see it. Help
// and the version are printed to `out`.
std::unique_ptr<CommandLine> readCommandLine(int argc, char** argv, std::ostream& out,
                                             bool whole = false);
