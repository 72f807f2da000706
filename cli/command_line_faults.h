// What is wrong with a command line, in the program's own words, each naming the word at fault:
// the command line is checked against what `app` declares before CLI11 reads it, so that none of
// CLI11's own messages reaches a user.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

// The first fault of `argv` against `app`, or the empty string when CLI11 may read it:
// - an unknown option or command, with the one it most likely meant;
// - an option given twice (every option may be given once, before or after the command's name);
// - a value given to an option that takes none (--json=false), or none given to one that takes
//   one (--wait at the end, --wait=);
// - more arguments than the command takes, or fewer than it needs, or no command at all; these
//   count only when neither --help nor --version is asked for.
// "--" ends the options: every word after it is an argument.
std::string commandLineFault(const CLI::App& app, int argc, char** argv);

// The names of `option` as the command line spells them ("-h", "--help").
std::vector<std::string> spellingsOf(const CLI::Option& option);

// The commands of `app`, as a message lists them: "show, set, export or import".
std::string commandList(const CLI::App& app);
