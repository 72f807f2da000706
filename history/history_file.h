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
// and returns once it is on the disk. Then, when the history is past its limit, drops its oldest
// lines; that failing fails nothing, since the line is in.
RecordFileError appendToHistory(const FileAccess& files, const char* path, const char* line,
                                std::size_t size, const HistoryLimit& limit = defaultHistoryLimit);

// The same, to a history that the caller opened to append (HistoryUse::Append) and keeps open.
RecordFileError appendToOpenHistory(const FileAccess& files, PlatformFile* file, const char* line,
                                    std::size_t size,
                                    const HistoryLimit& limit = defaultHistoryLimit);

struct HistoryReading {
    RecordFileError error;   // why the history could not be read; a missing one is empty
    std::size_t lines;       // whole, well-formed lines
    std::size_t unreadable;  // lines that are not the history's
    bool tornLast;           // the last line has no end: an append cut short
};

// Calls `visit` with every line of the history at `path`, oldest first, until it returns false.
using HistoryVisit = bool (*)(void* context, const HistoryLine& line);
HistoryReading readHistory(const FileAccess& files, const char* path, HistoryVisit visit,
                           void* context);
