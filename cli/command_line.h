// orvandel-cli's command line as the parser (CLI11) takes it: the commands, their options and
// arguments, and where each lands. The program reads its arguments through it; the completion
// scripts and the tests read what it declares.
#pragma once

#include <CLI/CLI.hpp>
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
    CLI::Option* codePageOption;
    CLI::Option* fromOption;
    CLI::App *show, *set, *exportCommand, *import, *history, *restore, *completion;
};

// Declares the program's commands, options and arguments in `app`, each landing in `arguments`,
// with the program's help.
void describeCommandLine(CLI::App& app, Arguments& arguments);
