#include "history/history_file.h"

#include <cstring>

#include "record/retry_timer.h"
#include "text/bounded_text.h"

namespace {

// Room for reading: a few of the longest lines.
constexpr std::size_t readChunk = 4 * historyLineSize;

// The chunk in which a trim looks for line breaks.
constexpr std::size_t trimChunk = 65536;

// Where the newest lines begin, searching from `from`; 0 when no line break is found.
std::uint64_t findCut(const FileAccess& files, PlatformFile* file, std::uint64_t from,
                      std::uint64_t length) {
    unsigned char bytes[trimChunk];
    for (std::uint64_t at = from; at < length;) {
        std::size_t done = 0;
        if (files.readAt(file, at, bytes, sizeof bytes, &done) != RecordFileError::None ||
            done == 0)
            return 0;
        std::uint64_t cut = 0;
        if (trimCutIn(bytes, done, at, &cut)) return cut;
        at += done;
    }
    return 0;
}

// Where the line that ends just before `cut` begins: the first byte after the line break before
// it, or `cut - limit - 1` where none is found that close. Read backwards, a chunk at a time.
std::uint64_t lineStartBefore(const FileAccess& files, PlatformFile* file, std::uint64_t cut,
                              std::uint64_t limit) {
    unsigned char bytes[trimChunk];
    std::uint64_t end = cut - 1;  // the line break that ends the line
    // Looked for no further than just past the limit: a line that long is one too long.
    std::uint64_t floor = cut > limit + 1 ? cut - limit - 1 : 0;
    while (end > floor) {
        std::uint64_t start = end - floor > sizeof bytes ? end - sizeof bytes : floor;
        std::size_t done = 0;
        if (files.readAt(file, start, bytes, static_cast<std::size_t>(end - start), &done) !=
                RecordFileError::None ||
            done != end - start)
            return end;  // unknown: no notice
        for (std::size_t i = done; i-- > 0;)
            if (bytes[i] == '\n') return start + i + 1;
        end = start;
    }
    return floor;
}

}  // namespace

std::uint64_t trimSearchFrom(std::uint64_t length, const HistoryLimit& limit) {
    return length > limit.keptBytes ? length - limit.keptBytes - 1 : 0;
}

bool trimCutIn(const unsigned char* bytes, std::size_t count, std::uint64_t searchFrom,
               std::uint64_t* cut) {
    const void* newline = std::memchr(bytes, '\n', count);
    if (!newline) return false;
    *cut = searchFrom +
           static_cast<std::uint64_t>(static_cast<const unsigned char*>(newline) - bytes) + 1;
    return true;
}

HistoryTrim trimHistory(const FileAccess& files, const char* path, const HistoryLimit& limit) {
    HistoryTrim trim{RecordFileError::None, false, 0, 0, 0};
    FileSlot slot;
    PlatformFile* file = nullptr;
    trim.error = files.openHistory(path, HistoryUse::Append, &slot, &file);
    if (trim.error != RecordFileError::None) return trim;
    FileStamp stamp;
    trim.error = files.measure(file, &stamp);
    if (trim.error == RecordFileError::None && stamp.length > limit.limitBytes)
        trim.error = files.lockAlone(file);
    else {
        files.close(file);
        return trim;
    }
    // Another program may have trimmed it between the measure and the lock.
    if (trim.error == RecordFileError::None) {
        trim.error = files.stillAtPath(file);
        if (trim.error == RecordFileError::None) trim.error = files.measure(file, &stamp);
        if (trim.error == RecordFileError::None && stamp.length > limit.limitBytes) {
            std::uint64_t from = trimSearchFrom(stamp.length, limit);
            std::uint64_t cut = findCut(files, file, from, stamp.length);
            if (cut > 0 && cut < stamp.length) {
                std::uint64_t start = lineStartBefore(files, file, cut, limit.limitBytes);
                if (cut - start > limit.limitBytes) {
                    trim.longLineAt = start;
                    trim.longLine = cut - start;
                }
                trim.error = files.keepFrom(file, cut);
                trim.trimmed = trim.error == RecordFileError::None;
                trim.kept = stamp.length - cut;
            }
        }
        files.unlock(file);
    }
    files.close(file);
    return trim;
}

RecordFileError appendToOpenHistory(const FileAccess& files, PlatformFile* file, const char* line,
                                    std::size_t size, std::uint64_t* length) {
    // The line break that the history's end may need goes first, in the same write.
    unsigned char text[historyLineSize + 1];
    if (size > historyLineSize) return RecordFileError::PathTooLong;
    text[0] = '\n';
    std::memcpy(text + 1, line, size);
    // Another program holds the history alone only while it trims it.
    RecordFileError error;
    RetryTimer timer = startRetrying(files, historyWaitMicroseconds);
    while ((error = files.append(file, text, size + 1, length)) == RecordFileError::InUse &&
           pauseBeforeRetry(timer)) {
    }
    if (error == RecordFileError::None) error = files.flush(file);
    return error;
}

RecordFileError appendToHistory(const FileAccess& files, const char* path, const char* line,
                                std::size_t size, std::uint64_t* length) {
    FileSlot slot;
    PlatformFile* file = nullptr;
    RecordFileError error = files.openHistory(path, HistoryUse::Append, &slot, &file);
    if (error != RecordFileError::None) return error;
    error = appendToOpenHistory(files, file, line, size, length);
    files.close(file);
    return error;
}

namespace {

void noteUnreadable(HistoryReading& reading, std::uint64_t at) {
    if (reading.unreadable < unreadablePlacesKept) reading.unreadableAt[reading.unreadable] = at;
    ++reading.unreadable;
}

}  // namespace

HistoryReading readHistory(const FileAccess& files, const char* path, HistoryVisit visit,
                           void* context) {
    HistoryReading reading{RecordFileError::None, 0, 0, {}, false};
    FileSlot slot;
    PlatformFile* file = nullptr;
    reading.error = files.openHistory(path, HistoryUse::Read, &slot, &file);
    if (reading.error == RecordFileError::NotFound) reading.error = RecordFileError::None;
    if (reading.error != RecordFileError::None || !file) return reading;
    static_assert(readChunk > historyLineSize, "a whole line fits");
    char bytes[readChunk];
    HistoryLine line;
    std::size_t held = 0;         // bytes at the start of `bytes` not yet taken
    std::uint64_t offset = 0;     // of the end of what was read
    std::uint64_t lineStart = 0;  // where the line at the start of `bytes` begins in the file
    bool skipping = false;        // inside a line too long to be the history's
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
            // A line that holds nothing is no entry, nor harm: an append's line break before a
            // line that a crash cut short.
            if (skipping || (length > 0 && !parseHistoryLine(bytes + start, length, &line)))
                noteUnreadable(reading, lineStart);
            else if (length > 0) {
                ++reading.lines;
                going = visit(context, line);
            }
            skipping = false;
            start += length + 1;
            lineStart = offset - (end - start);
        }
        held = end - start;
        std::memmove(bytes, bytes + start, held);
        if (done == 0) {
            reading.tornLast = held > 0 || skipping;
            if (reading.tornLast) noteUnreadable(reading, lineStart);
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

void appendUnreadableLines(BoundedText& text, const HistoryReading& reading) {
    if (reading.unreadable == 0) return;
    appendNumber(text, reading.unreadable);
    appendText(text, reading.unreadable == 1 ? " line could not be read, at byte "
                                             : " lines could not be read, at bytes ");
    std::size_t named =
        reading.unreadable < unreadablePlacesKept ? reading.unreadable : unreadablePlacesKept;
    for (std::size_t i = 0; i < named; ++i) {
        if (i > 0) appendText(text, i + 1 == named && named == reading.unreadable ? " and " : ", ");
        appendNumber(text, reading.unreadableAt[i]);
    }
    if (named < reading.unreadable) appendText(text, ", ...");
}
