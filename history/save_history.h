// The history that a program's saves append to: where it is, and the note that each save makes
// in it before it writes (writeRecordFile's WriteAhead).
#pragma once

#include <cstddef>

#include "history/history_file.h"
#include "history/history_line.h"

struct SaveHistory {
    HistoryProgram program;
    // The history file; empty when no folder for it is known, `unplaced` then says why.
    char file[savePathSize];
    const char* unplaced;
    HistoryLimit limit;
    // A page keeps its history itself: the note leaves the line here for it to append, rather
    // than appending it to `file` (nullptr on the desktop).
    char* stagedLine;
    std::size_t stagedSize;     // of stagedLine's room
    std::size_t stagedLength;   // of the line left there
    RecordFileError failure;    // why the last note could not be made
    std::uint64_t lengthNoted;  // the history's length after the last note, at least
    HistoryTrim lastTrim;       // what the trim after the last save did
    // A program that saves many files in one run keeps the history open from one note to the
    // next, rather than opening it for each; closeSaveHistory closes it.
    bool keepOpen;
    FileSlot keptSlot;
    PlatformFile* kept;  // the history while kept open, through keptWith
    const FileAccess* keptWith;
};

// Whether saves keep a history, and where: On with the user's history file, Off where the user
// turned it off (ORVANDEL_HISTORY=off), Unplaced where no folder for it is known.
enum class HistoryPlace { On, Off, Unplaced };

// The environment variable that turns the history off, with the value "off".
constexpr const char* historySwitchVariable = "ORVANDEL_HISTORY";

// Finds this user's history from the environment (on Linux $XDG_STATE_HOME/orvandel/history or
// ~/.local/state/orvandel/history, on Windows %LOCALAPPDATA%\Orvandel\history) and readies
// `history` for `program`'s saves. Off still finds the file, for reading what earlier saves noted.
HistoryPlace findUserHistory(SaveHistory& history, HistoryProgram program);

struct BoundedText;

// That no folder for the history is known, and why: "no folder for the history of saves is known
// (WHY)".
void appendNoHistoryFolder(BoundedText& words, const SaveHistory& history);

// Why `history` cannot be read (`error`, from reading it), naming it: "Cannot read the history of
// saves FILE: REASON.", or that no folder for it is known. At most size - 1 bytes and a NUL.
void describeHistoryUnreadable(const SaveHistory& history, RecordFileError error, char* text,
                               std::size_t size);

// The note for writeRecordFile: a line of the save's full path, its length and both records,
// appended to the history and flushed, or left in stagedLine; after the save is written, the
// history's trim, when the note found it past its limit.
WriteAhead writeAheadTo(SaveHistory& history);

// What the trim after the last save dropped that a user should hear of, "" when nothing: "the
// history of saves FILE held a line of N bytes at byte M, longer than its limit of L bytes, and
// dropped it". At most size - 1 bytes and a NUL.
void describeTrimNotice(const SaveHistory& history, char* text, std::size_t size);

// The same history for another writer, for a thread of its own: nothing that `history` keeps
// open is shared.
SaveHistory separateWriterOf(const SaveHistory& history);

// Closes the history that `history` keeps open, if it does.
void closeSaveHistory(SaveHistory& history);
