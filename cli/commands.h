// One handler per subcommand of orvandel-cli. Each opens saves with the window's own Open and
// Save commands over a form held in memory, reaching them through the file access it is given,
// prints results on standard output and failures, naming the file, on standard error, and
// returns the process's exit code.
#pragma once

#include <string>
#include <vector>

#include "cli/retrying.h"
#include "cli/save_workers.h"
#include "history/save_history.h"
#include "text/code_page.h"

enum ExitCode {
    ExitSuccess = 0,
    ExitFileFailed = 1,  // a file could not be read or written
    ExitUsage = 2,       // the arguments, or the values asked for, are wrong
};

// Prints "orvandel-cli: " and `text`, its control characters escaped, on standard error.
void reportError(const std::string& text);

// `files` with each pattern replaced by the saves it names (expandFilePatterns: on Windows; the
// shell's work elsewhere). False when a pattern names no file, each such reported.
bool expandSaves(std::vector<std::string>& files);

// Prints each file's character as the form shows it, or one JSON document per file (a line
// each) when `json`. Every file is tried; fails when any could not be read. With `wait`, a file
// that another program holds or is rewriting is tried again, as by `set`.
int runShow(const FileAccess& access, const std::vector<std::string>& files, bool json,
            const WaitSeconds& wait, const CodePage& codePage);

// `set` over several saves: `arguments` holds the saves and the NAME=VALUEs, told apart by their
// form; a save named like a NAME=VALUE is given with its folder, as ./hp=1. Every NAME=VALUE is
// checked first, and nothing is written when any is wrong, or is also the name of a file (exit 2).
// Then each save is loaded, changed and saved, reported on a line of its own (saveAll); every save
// is tried, and the exit code is 1 when any failed. A save that another program holds is tried
// again for the core's brief second; with `wait`, so is every state that passes while another
// program rewrites the save (too short, read in part, changed on disk between the load and the
// save: then loaded, changed and saved again), for `wait` seconds from the save's first try; --wait
// 0 tries each save once. `batch` tells how the saves went. Each save is first noted in `history`
// (nullptr: none).
int runSetArguments(const FileAccess& access, SaveHistory* history,
                    const std::vector<std::string>& arguments, const WaitSeconds& wait,
                    const CodePage& codePage, BatchReport* batch);

// Prints the character of `file` as a JSON document; `wait` as for runShow.
int runExport(const FileAccess& access, const std::string& file, const WaitSeconds& wait,
              const CodePage& codePage);

// Writes the character of the JSON document in `jsonFile` ("-" for standard input) into each of
// `files`, checked as `set` checks its values, before any is written; then as `set` over them,
// `wait` included.
int runImport(const FileAccess& access, SaveHistory* history, const std::vector<std::string>& files,
              const std::string& jsonFile, const WaitSeconds& wait, const CodePage& codePage,
              BatchReport* batch);

// Writes back into `file` the record that one of its saves in `place`'s history replaced,
// through the same checks as every save, and notes it in `history` (nullptr: none), so that a
// restore can be taken back too. The save is `entry` (@N, as history numbers them, @0 the
// newest), or the one saved at `at` (its time as history prints it), or, with neither, the newest
// that was made: entries whose save was not made (their line written, the save stopped or failed
// before its write) are passed over. A @N or time that names no entry, or a time that names two,
// is a usage error (exit 2). Refused, unless `force`, when the save holds neither what the
// history's newest save of it that was made wrote (or part of it, left by a write that stopped)
// nor what the entry wrote: another program saved it since, and that would be lost. Like set's,
// the load holds the save to its write (held_for_save.h). Lines of the history that cannot be
// read are skipped. `wait` as for set; exit codes as set's.
int runRestore(const FileAccess& access, const SaveHistory& place, SaveHistory* history,
               const std::string& file, const std::string& entry, const std::string& at, bool force,
               const WaitSeconds& wait, const CodePage& codePage);
