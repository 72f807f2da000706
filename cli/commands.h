// One handler per subcommand of orvandel-cli. Each opens saves with the window's own Open and
// Save commands over a form held in memory, prints results on standard output and failures,
// naming the file, on standard error, and returns the process's exit code.
#pragma once

#include <string>
#include <vector>

enum ExitCode {
    ExitSuccess = 0,
    ExitFileFailed = 1,  // a file could not be read or written
    ExitUsage = 2,       // the arguments, or the values asked for, are wrong
};

// Prints "orvandel-cli: " and `text`, its control characters escaped, on standard error.
void reportError(const std::string& text);

// Prints each file's character as the form shows it, or one JSON document per file (a line
// each) when `json`. Every file is tried; fails when any could not be read.
int runShow(const std::vector<std::string>& files, bool json);

// Checks every NAME=VALUE first and writes nothing when any is wrong; then loads the file,
// makes the changes on the form and saves it.
int runSet(const std::string& file, const std::vector<std::string>& assignments);

// Prints the character of `file` as a JSON document.
int runExport(const std::string& file);

// Writes the character of the JSON document in `jsonFile` ("-" for standard input) into `file`,
// checked as `set` checks its values.
int runImport(const std::string& file, const std::string& jsonFile);
