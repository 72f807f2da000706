// orvandel-cli completion SHELL: the script that completes the program's command line in bash, zsh,
// fish or PowerShell. Each is made from what the parser itself declares (the commands, their
// options and arguments) and from the field table (the fields that set takes and the named values
// of their lists), so that it offers exactly what the program takes.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

// The script for `shell` ("bash", "zsh", "fish" or "powershell"), made from `app`; empty for
// another shell.
std::string completionScript(const CLI::App& app, const std::string& shell);

// Prints the script for `shell` on standard output, its lines ending in LF on every platform, and
// returns the exit code: 2, reported, when `shell` is none of the four.
int runCompletion(const CLI::App& app, const std::string& shell);
