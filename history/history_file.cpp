#include "history/history_file.h"

#include <cstring>

#include "record/retry_timer.h"

namespace {

// Room for reading: a few of the longest lines.
constexpr std::size_t readChunk = 4 * historyLineSize;

// Where the newest `kept` bytes begin at a line's start: just after the first newline at or past
// `length - kept`. 0 when none is found.
std::uint64_t cutBefore(const FileAccess& files, PlatformFile* file, std::uint64_t length,
                        std::uint64_t kept) {
    unsigned char bytes[4096];
    for (std::uint64_t at = length - kept; at < length;) {
        std::size_t done = 0;
        if (files.readAt(file, at, bytes, sizeof bytes, &done) != RecordFileError::None ||
            done == 0)
            return 0;
        const void* newline = std::memchr(bytes, '\n', done);
        if (newline)
            return at +
                   static_cast<std::uint64_t>(static_cast<const unsigned char*>(newline) - bytes) +
                   1;
        at += done;
    }
    return 0;
}

// Drops the oldest lines of a history past its limit, when no other program is appending at that
// moment (appenders hold the lock for their write alone); otherwise a later append does.
void trim(const FileAccess& files, PlatformFile* file, const HistoryLimit& limit) {
    FileStamp stamp;
    if (files.measure(file, &stamp) != RecordFileError::None || stamp.length <= limit.limitBytes)
        return;
    if (files.lockAlone(file) != RecordFileError::None) return;
    // Another program may have trimmed it between the append and the lock.
    if (files.stillAtPath(file) != RecordFileError::None ||
        files.measure(file, &stamp) != RecordFileError::None || stamp.length <= limit.limitBytes)
        return;
    std::uint64_t cut = cutBefore(files, file, stamp.length, limit.keptBytes);
    if (cut > 0) files.keepFrom(file, cut);
}

}  // namespace

RecordFileError appendToOpenHistory(const FileAccess& files, PlatformFile* file, const char* line,
                                    std::size_t size, const HistoryLimit& limit) {
    // Another program holds the history alone only while it trims it.
    RecordFileError error;
    RetryTimer timer = startRetrying(files, historyWaitMicroseconds);
    while ((error = files.append(file, reinterpret_cast<const unsigned char*>(line), size)) ==
               RecordFileError::InUse &&
           pauseBeforeRetry(timer)) {
    }
    if (error == RecordFileError::None) error = files.flush(file);
    if (error == RecordFileError::None) trim(files, file, limit);
    return error;
}

RecordFileError appendToHistory(const FileAccess& files, const char* path, const char* line,
                                std::size_t size, const HistoryLimit& limit) {
    FileSlot slot;
    PlatformFile* file = nullptr;
    RecordFileError error = files.openHistory(path, HistoryUse::Append, &slot, &file);
    if (error != RecordFileError::None) return error;
    error = appendToOpenHistory(files, file, line, size, limit);
    files.close(file);
    return error;
}

HistoryReading readHistory(const FileAccess& files, const char* path, HistoryVisit visit,
                           void* context) {
    HistoryReading reading{RecordFileError::None, 0, 0, false};
    FileSlot slot;
    PlatformFile* file = nullptr;
    reading.error = files.openHistory(path, HistoryUse::Read, &slot, &file);
    if (reading.error == RecordFileError::NotFound) reading.error = RecordFileError::None;
    if (reading.error != RecordFileError::None || !file) return reading;
    static_assert(readChunk > historyLineSize, "a whole line fits");
    char bytes[readChunk];
    HistoryLine line;
    std::size_t held = 0;  // bytes at the start of `bytes` not yet taken
    std::uint64_t offset = 0;
    bool skipping = false;  // inside a line too long to be the history's
    bool going = true;
    while (going) {
        std::size_t done = 0;
        reading.error = files.readAt(file, offset, reinterpret_cast<unsigned char*>(bytes) + held,
                                     sizeof bytes - held, &done);
        if (reading.error != RecordFileError::None) break;
        offset += done;
        std::size_t end = held + done, start = 0;
        for (const char* newline; going && (newline = static_cast<const char*>(
                                                std::memchr(bytes + start, '\n', end - start)));) {
            auto length = static_cast<std::size_t>(newline - (bytes + start));
            if (skipping)
                ++reading.unreadable;
            else if (parseHistoryLine(bytes + start, length, &line)) {
                ++reading.lines;
                going = visit(context, line);
            } else {
                ++reading.unreadable;
            }
            skipping = false;
            start += length + 1;
        }
        held = end - start;
        std::memmove(bytes, bytes + start, held);
        if (done == 0) {
            reading.tornLast = held > 0 || skipping;
            break;
        }
        if (held == sizeof bytes) {  // no line is this long
            skipping = true;
            held = 0;
        }
    }
    files.close(file);
    return reading;
}
