// orvandel-cli completion SHELL: the script that completes the program's command line in bash, zsh
// or fish. Each is made from what the parser itself declares (the commands, their options and
// arguments) and from the field table (the fields that set takes and the named values of their
// lists), so that it offers exactly what the program takes.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

// The script for `shell` ("bash", "zsh" or "fish"), made from `app`; empty for another shell.
std::string completionScript(const CLI::App& app, const std::string& shell);

// Prints the script for `shell` on standard output and returns the exit code: 2, reported, when
// `shell` is none of the three.
int runCompletion(const CLI::App& app, const std::string& shell);
