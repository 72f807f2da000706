// The history file: lines appended whole by any number of programs at once, trimmed to a limit,
// and read back line by line. Through the file seam, so that tests can fail any call of it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "history/history_line.h"
#include "record/file_access.h"

// Past `limitBytes` the oldest lines are dropped, so that the newest `keptBytes` or fewer remain:
// by default 16 MiB and 12 MiB, some 24,000 and 18,000 saves of a path 60 bytes long. Dropping
// less than the limit would rewrite the file at every save once it is full.
struct HistoryLimit {
    std::uint64_t limitBytes;
    std::uint64_t keptBytes;
};
constexpr HistoryLimit defaultHistoryLimit = {16u << 20, 12u << 20};

// How long an append waits for a program that is trimming the history.
constexpr std::uint64_t historyWaitMicroseconds = 5000000;

// Appends `line` (one whole line, its newline included) to the history at `path` in one write,
// on a line of its own whatever the history ended with, and returns once it is on the disk. A
// history that grows past its limit is trimmed later, by trimHistory, once the save is written.
RecordFileError appendToHistory(const FileAccess& files, const char* path, const char* line,
                                std::size_t size, std::uint64_t* length);

// The same, to a history that the caller opened to append (HistoryUse::Append) and keeps open.
// `length` is then the history's length with the line in it, at least.
RecordFileError appendToOpenHistory(const FileAccess& files, PlatformFile* file, const char* line,
                                    std::size_t size, std::uint64_t* length);

// Where the trim of a history of `length` bytes looks for the start of the newest lines to keep:
// the first line that begins at or after `length - keptBytes`, just after the first line break
// at or past the byte before.
std::uint64_t trimSearchFrom(std::uint64_t length, const HistoryLimit& limit);

// Where the lines kept begin, given `count` bytes of the history from trimSearchFrom on: just
// after the first line break among them; false when there is none (the trim keeps everything).
bool trimCutIn(const unsigned char* bytes, std::size_t count, std::uint64_t searchFrom,
               std::uint64_t* cut);

struct HistoryTrim {
    RecordFileError error;     // why it could not be trimmed (InUse: another program was at it)
    bool trimmed;              // the oldest lines were dropped
    std::uint64_t kept;        // bytes kept, when trimmed
    std::uint64_t longLineAt;  // where a line longer than the limit began, which was dropped,
    std::uint64_t longLine;    // and its length; 0: none was
};

// Drops the oldest lines of the history at `path` when it is past its limit, so that whole lines
// of the newest `keptBytes` or fewer remain, its newest line always among them. Run after a save
// is written, never between its last check and its write; it holds the history's lock alone for
// as long as it copies, and gives up at once (InUse) where another program holds the lock, for a
// later save to try.
HistoryTrim trimHistory(const FileAccess& files, const char* path, const HistoryLimit& limit);

// How many places of lines that could not be read a reading keeps, to name them.
constexpr std::size_t unreadablePlacesKept = 4;

struct HistoryReading {
    RecordFileError error;   // why the history could not be read; a missing one is empty
    std::size_t lines;       // whole, well-formed lines
    std::size_t unreadable;  // lines that could not be read: not the history's, cut short by a
                             // crash or a full disk, a crash's tail of NUL bytes; skipped
    std::uint64_t unreadableAt[unreadablePlacesKept];  // where the first of them begin, in bytes
    bool tornLast;  // the last line has no end (counted in `unreadable` too): an append cut short
};

// Calls `visit` with every line of the history at `path`, oldest first, until it returns false.
// Lines that cannot be read are skipped and counted; they never stop the reading.
using HistoryVisit = bool (*)(void* context, const HistoryLine& line);
HistoryReading readHistory(const FileAccess& files, const char* path, HistoryVisit visit,
                           void* context);

struct BoundedText;  // text/bounded_text.h

// "2 lines could not be read, at bytes 0 and 4096": what `reading` skipped, nothing when it
// skipped nothing.
void appendUnreadableLines(BoundedText& text, const HistoryReading& reading);
