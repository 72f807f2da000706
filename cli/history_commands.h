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

// The entries of the save named `identity`, oldest first, kept as the history's lines go by:
// what is kept is that save's entries, whatever the history holds. `reading` tells how reading
// went.
std::vector<HistoryEntry> entriesOfSave(const FileAccess& access, const SaveHistory& history,
                                        const std::string& identity, HistoryReading* reading);

// Which of a save's `entries` (oldest first) was the newest made, the save holding `now`, of
// `length` bytes: one not made (its line written, the save stopped or failed before its write)
// left the save holding the record before it, so the newest entries whose next entry, or the save
// now, holds the record before them are passed over. entries.size() when none was made.
std::size_t newestMadeEntry(const std::vector<HistoryEntry>& entries, const CharacterRecord& now,
                            std::uint64_t length);

// Whether `text` is written as history prints an entry's time, local with its offset from UTC
// (2026-12-13T08:45:34.123+01:00), or in UTC as the history's line and --json hold it
// (2026-12-13T07:45:34.123Z).
bool looksLikeEntryTime(const std::string& text);

// Whether `given`, as looksLikeEntryTime takes it, names the instant of an entry's `time`.
bool sameEntryTime(const std::string& given, const char* time);

// An entry's `time` (UTC, as its line holds it) as history prints it: local, with its offset
// from UTC, which tells apart the two instants of an hour that daylight saving time repeats.
std::string localEntryTime(const char* time);

// What changed from `from` to `to`, in the form's field names and shown values, as UTF-8.
std::string changesText(const CharacterRecord& from, const CharacterRecord& to,
                        const CodePage& codePage);

// The words that say why the history at `history` cannot be read or placed, naming it.
std::string historyUnreadable(const SaveHistory& history, RecordFileError error);

// What reading the history skipped, on standard error once, naming the history: "FILE: 2 lines
// could not be read, at bytes 0 and 4096 (skipped)"; nothing when it skipped nothing.
void reportUnreadableLines(const SaveHistory& history, const HistoryReading& reading);

// Prints the entries of each of `files` (of every save when none is named), newest first, each
// numbered within its save (@0 the newest), with its time, program, what it changed and how it
// stands against the save now; one JSON document a line each when `json`. The history is read
// once, line by line: with FILEs named, only their entries are kept; lines that cannot be read
// are skipped and named once (reportUnreadableLines). Exit 1 when the history cannot be read.
int runHistory(const FileAccess& access, const SaveHistory& history,
               const std::vector<std::string>& files, bool json, const CodePage& codePage);
