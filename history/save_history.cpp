#include "history/save_history.h"

#include <cstring>

#include "text/bounded_text.h"

namespace {

// Appends to the history kept open, opening it first when it is not. One that failed is closed,
// so that the next note opens it afresh.
RecordFileError appendKeepingOpen(SaveHistory& history, const FileAccess& files, const char* text,
                                  std::size_t size) {
    if (history.kept && history.keptWith != &files) closeSaveHistory(history);
    if (!history.kept) {
        RecordFileError error =
            files.openHistory(history.file, HistoryUse::Append, &history.keptSlot, &history.kept);
        if (error != RecordFileError::None) {
            history.kept = nullptr;
            return error;
        }
        history.keptWith = &files;
    }
    RecordFileError error =
        appendToOpenHistory(files, history.kept, text, size, &history.lengthNoted);
    if (error != RecordFileError::None) closeSaveHistory(history);
    return error;
}

RecordFileError noteSave(void* context, const FileAccess& files, const char* path,
                         const CharacterRecord& before, const CharacterRecord& after,
                         std::uint64_t length) {
    SaveHistory& history = *static_cast<SaveHistory*>(context);
    history.lengthNoted = 0;
    history.lastTrim = HistoryTrim{};
    HistoryLine line;
    formatHistoryTime(files.wallClockNanoseconds() / 1000000, line.entry.time);
    line.entry.program = history.program;
    // The path as the file system names it, so that every way to it is one save; the path as
    // given where it cannot be found (it was open a moment ago).
    if (!files.fullPath || !files.fullPath(path, line.save, sizeof line.save)) {
        std::size_t length = std::strlen(path);
        if (length >= sizeof line.save) length = sizeof line.save - 1;
        std::memcpy(line.save, path, length);
        line.save[length] = '\0';
    }
    line.entry.length = length;
    line.entry.before = before;
    line.entry.after = after;
    char text[historyLineSize];
    std::size_t size = formatHistoryLine(line, text, sizeof text);
    history.failure = RecordFileError::PathTooLong;
    if (size == 0) return history.failure;
    if (history.stagedLine) {
        if (size > history.stagedSize) return history.failure;
        std::memcpy(history.stagedLine, text, size);
        history.stagedLength = size;
        history.failure = RecordFileError::None;
    } else if (history.file[0] == '\0') {
        history.failure = RecordFileError::NotFound;
    } else if (history.keepOpen) {
        history.failure = appendKeepingOpen(history, files, text, size);
    } else {
        history.failure = appendToHistory(files, history.file, text, size, &history.lengthNoted);
    }
    return history.failure;
}

// Once the save is written: a history that the note left past its limit loses its oldest lines.
void trimAfterSave(void* context, const FileAccess& files) {
    SaveHistory& history = *static_cast<SaveHistory*>(context);
    if (history.failure != RecordFileError::None || history.stagedLine ||
        history.lengthNoted <= history.limit.limitBytes)
        return;
    history.lastTrim = trimHistory(files, history.file, history.limit);
}

}  // namespace

void appendNoHistoryFolder(BoundedText& words, const SaveHistory& history) {
    appendText(words, "no folder for the history of saves is known (");
    appendText(words, history.unplaced ? history.unplaced : "none is set");
    appendText(words, ")");
}

void describeHistoryUnreadable(const SaveHistory& history, RecordFileError error, char* text,
                               std::size_t size) {
    BoundedText words = startText(text, size);
    if (history.file[0] == '\0') {
        appendNoHistoryFolder(words, history);
        appendText(words, ".");
        if (words.length > 0) text[0] = 'N';  // it begins the sentence
        return;
    }
    appendText(words, "Cannot read the history of saves ");
    appendText(words, history.file);
    appendText(words, ": ");
    appendText(words, recordFileErrorReason(error));
    appendText(words, ".");
}

void describeTrimNotice(const SaveHistory& history, char* text, std::size_t size) {
    BoundedText words = startText(text, size);
    if (history.lastTrim.longLine == 0) return;
    appendText(words, "the history of saves ");
    appendText(words, history.file);
    appendText(words, " held a line of ");
    appendNumber(words, history.lastTrim.longLine);
    appendText(words, " bytes at byte ");
    appendNumber(words, history.lastTrim.longLineAt);
    appendText(words, ", longer than its limit of ");
    appendNumber(words, history.limit.limitBytes);
    appendText(words, " bytes, and dropped it");
}

SaveHistory separateWriterOf(const SaveHistory& history) {
    SaveHistory separate = history;
    separate.kept = nullptr;  // the open history stays with `history`, in its own slot
    separate.keptWith = nullptr;
    return separate;
}

void closeSaveHistory(SaveHistory& history) {
    if (history.kept) history.keptWith->close(history.kept);
    history.kept = nullptr;
    history.keptWith = nullptr;
}

WriteAhead writeAheadTo(SaveHistory& history) {
    return WriteAhead{noteSave, &history, trimAfterSave};
}
