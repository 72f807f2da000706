// The words of a command line that CLI11 would only call unexpected: an unknown option or
// command, named, with the one it most likely meant.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

// The first unknown option or command of `argv` among those that `app` declares, named, with the
// one it most likely meant; empty when every word is known. Before the command, the options are
// the program's; after it, the command's too.
std::string firstUnknownWord(const CLI::App& app, int argc, char** argv);

// The commands of `app`, as a message lists them: "show, set, export or import".
std::string commandList(const CLI::App& app);
