// The history of saves on the command line: `history` lists what earlier saves replaced, and the
// helpers that `restore` shares with it.
#pragma once

#include <string>
#include <vector>

#include "history/history_entries.h"
#include "history/save_history.h"
#include "text/code_page.h"

// A save as the history names it: its full path as the file system names it, or, for a save that
// no longer exists, its path made absolute. `path` as the file calls spell it.
std::string saveIdentity(const FileAccess& access, const std::string& path);

// The entries of the save named `identity`, oldest first; `reading` tells how reading went.
std::vector<HistoryEntry> entriesOfSave(const FileAccess& access, const SaveHistory& history,
                                        const std::string& identity, HistoryReading* reading);

// What changed from `from` to `to`, in the form's field names and shown values, as UTF-8.
std::string changesText(const CharacterRecord& from, const CharacterRecord& to,
                        const CodePage& codePage);

// The words that say why the history at `history` cannot be read or placed, naming it.
std::string historyUnreadable(const SaveHistory& history, RecordFileError error);

// Prints the entries of each of `files` (of every save when none is named), newest first, each
// numbered within its save (@0 the newest), with its time, program, what it changed and how it
// stands against the save now; one JSON document a line each when `json`. Exit 1 when the
// history cannot be read.
int runHistory(const FileAccess& access, const SaveHistory& history,
               const std::vector<std::string>& files, bool json, const CodePage& codePage);
