// What orvandel-cli's --help says around CLI11's list of options: each command's forms and
// summary, the footers, and a formatter that leaves out what those already say.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

// A command as --help shows it: its forms, what it does, and the heading of the fields that its
// own help names.
struct CommandHelp {
    const char* name;
    const char* forms;  // after "orvandel-cli "
    const char* summary;
    // Over the field names in the footer of the command's help; nullptr: no list of fields.
    const char* fieldsHeading;
    // Whether it reads or writes a save, and so takes the program's --codepage to some purpose.
    bool readsSaves = true;
};

inline constexpr CommandHelp showHelp = {
    "show", "show [--json] [--wait SECONDS] FILE...",
    "print the character of each FILE as the form shows it; --json: a JSON line per file", nullptr};
inline constexpr CommandHelp setHelp = {"set", "set [--wait SECONDS] FILE... NAME=VALUE...",
                                        "change the named fields of each FILE and save it",
                                        "Fields, in any case:"};
inline constexpr CommandHelp exportHelp = {"export", "export [--wait SECONDS] FILE",
                                           "print FILE's character as a JSON document", nullptr};
inline constexpr CommandHelp importHelp = {
    "import", "import [--wait SECONDS] (FILE JSON_FILE | --from JSON_FILE FILE...)",
    "write an exported character into FILE, or into each FILE (JSON_FILE - reads standard "
    "input)",
    "The document's keys, as export writes them:"};

inline constexpr CommandHelp historyHelp = {
    "history", "history [--json] [FILE...]",
    "list what each save of FILE (of every save, when none is named) replaced and wrote, newest "
    "first, @0 the newest",
    nullptr};
inline constexpr CommandHelp restoreHelp = {
    "restore", "restore [--force] [--wait SECONDS] [--at TIME] FILE [@N]",
    "write back into FILE the character that its save @N, or the one saved at TIME, replaced "
    "(default: the newest save that was made); --force: even when another program has saved "
    "FILE since",
    nullptr};

inline constexpr CommandHelp completionHelp = {
    "completion", "completion bash|zsh|fish|powershell",
    "print the script that completes orvandel-cli's commands, options, fields and values in "
    "that shell",
    nullptr, false};
inline constexpr const char* completionShellsHelp = "bash, zsh, fish or powershell";

// The commands in the order that --help lists them.
inline constexpr const CommandHelp* commandHelp[] = {
    &showHelp, &setHelp, &exportHelp, &importHelp, &historyHelp, &restoreHelp, &completionHelp};

// What --codepage's help says: the code pages that can be chosen and the one taken by default.
std::string codePageHelp();

// The footer of the program's --help: the commands, the fields and their values, examples, the
// environment and the exit codes.
std::string topFooter();

// Makes `app`'s help, and that of the commands added to it afterwards, the program's: the usage
// lines of commandHelp, no list of the commands (the footer has it) and no placeholders ("TEXT
// ... REQUIRED").
void formatHelp(CLI::App& app);

// Adds `command` to `app`, with its summary and the footer of its help: the fields by name only
// (when it has a fieldsHeading), so that its help stays short, and where the rest is said.
CLI::App* addCommand(CLI::App& app, const CommandHelp& command);
