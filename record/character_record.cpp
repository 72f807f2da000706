#include "record/character_record.h"

#include <cstring>

#include "record/file_access.h"

namespace {

// "the file is shorter than 10806 bytes, so it holds no character", the number the layout's,
// put together when the program is compiled.
struct FixedText {
    char text[80];
};

constexpr FixedText sentenceAboutLength(const char* before, unsigned long number,
                                        const char* after) {
    FixedText sentence{};
    std::size_t at = 0;
    for (; *before; ++before) sentence.text[at++] = *before;
    char digits[20] = {};
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number != 0);
    while (count > 0) sentence.text[at++] = digits[--count];
    for (; *after; ++after) sentence.text[at++] = *after;
    return sentence;
}

constexpr FixedText tooShortReason = sentenceAboutLength(
    "the file is shorter than ", layout::recordDistanceFromEnd, " bytes, so it holds no character");

}  // namespace

const char* recordFileErrorReason(RecordFileError error) {
    switch (error) {
        case RecordFileError::None:
            return "no error";
        case RecordFileError::NotFound:
            return "the file does not exist";
        case RecordFileError::ReadOnly:
            return "the file is read-only";
        case RecordFileError::InUse:
            return "the file is in use by another program";
        case RecordFileError::IsDirectory:
            return "it is a directory";
        case RecordFileError::CannotOpen:
            return "the file cannot be opened";
        case RecordFileError::TooShort:
            return tooShortReason.text;
        case RecordFileError::PositionFailed:
            return "the character's place in the file cannot be reached";
        case RecordFileError::ShortRead:
            return "the character could not be read in full";
        case RecordFileError::ShortWrite:
            return "the character could not be written in full";
        case RecordFileError::ChangedOnDisk:
            return "the file has changed on disk since it was opened";
        case RecordFileError::FlushFailed:
            return "the disk did not confirm that the character was written";
        case RecordFileError::DiskFull:
            return "the disk is full";
        case RecordFileError::QuotaExceeded:
            return "the disk quota is used up";
        case RecordFileError::DeviceError:
            return "the disk reported an input/output error";
        case RecordFileError::SaveDamaged:
            return "the character was written only in part and could not be put back";
        case RecordFileError::NotRegularFile:
            return "it is not a regular file";
        case RecordFileError::SymlinkLoop:
            return "its path has a loop of symbolic links, or too many of them";
        case RecordFileError::ReadDenied:
            return "permission to read the file is denied";
        case RecordFileError::PathTooLong:
            return "the path is too long";
        case RecordFileError::BeingWritten:
            return "the file is being written by another program";
        case RecordFileError::OpenForWriting:
            return "another program has the file open for writing (the game may be running)";
        case RecordFileError::FolderDenied:
            return "permission to enter a folder on its path is denied";
        case RecordFileError::HistoryFailed:
            return "the history of saves could not be written";
        case RecordFileError::SpssDataFile:
            return "it is an SPSS data file, not a saved game";
        case RecordFileError::ChangedAfterWrite:
            return "the character was written, but another program changed the file right after";
        case RecordFileError::PathNotUnicode:
            return "the path is not valid Unicode (it holds bytes that are not UTF-8, or an "
                   "unpaired surrogate)";
    }
    return "unknown error";
}

namespace {

// Whether the file changed within the settle time. A time of change further ahead than that is
// another machine's clock (a network share's), which cannot tell how recent a change is; the two
// reads and the measures around them still must agree.
bool changedLately(const FileAccess& files, const FileStamp& stamp) {
    std::int64_t age = files.wallClockNanoseconds() - stamp.changed;
    return age < settleNanoseconds && age > -settleNanoseconds;
}

bool sameStamp(const FileStamp& a, const FileStamp& b) {
    return a.volume == b.volume && a.index == b.index && a.length == b.length &&
           a.modified == b.modified && a.changed == b.changed;
}

// Whether a file measured too short, and long unchanged, stays so, unchanged, for the settle
// time. A truncation shows its new length before its new time of change, for as long as the
// truncation takes, and nothing bounds that on a busy machine (it waits for a processor, for the
// disk's journal: 8 ms measured on an idle machine, 48 ms beside programs that keep every core
// busy); the time that it stamps at last is the time it began. So a game that truncates its save
// to write it anew shows a change within the settle time, as each of its pauses does, however
// slow the machine; a file that shows none in that long is short, and was before it was looked
// at. Looked at again ever less often, up to 64 ms apart, so that a rewrite is told soon.
bool shortOnceSettled(const FileAccess& files, PlatformFile* file, const FileStamp& measured) {
    constexpr std::uint64_t settle = settleNanoseconds / 1000;  // microseconds
    constexpr std::uint64_t longestPause = 64000;
    const std::uint64_t start = files.clockMicroseconds();
    std::uint64_t pause = 1000, waited = 0;
    do {
        files.pauseMicroseconds(pause < settle - waited ? pause : settle - waited);
        FileStamp again;
        if (files.measure(file, &again) != RecordFileError::None || !sameStamp(again, measured))
            return false;
        pause = pause * 2 < longestPause ? pause * 2 : longestPause;
        waited = files.clockMicroseconds() - start;
    } while (waited < settle);
    return true;
}

// Refuses a file whose first bytes name another program's format. SPSS data files are `*.sav`
// too, and long enough to hold a record: the edit would land in the middle of their data.
RecordFileError refuseOtherFormats(const FileAccess& files, PlatformFile* file) {
    unsigned char head[leadingBytesChecked];
    std::size_t done = 0;
    const RecordFileError error = files.readAt(file, 0, head, sizeof head, &done);
    if (error != RecordFileError::None) return error;
    const bool spss = done == sizeof head && (std::memcmp(head, "$FL2", sizeof head) == 0 ||
                                              std::memcmp(head, "$FL3", sizeof head) == 0);
    return spss ? RecordFileError::SpssDataFile : RecordFileError::None;
}

// Opens `path`, measures it and finds the record's offset from that length; the caller closes
// `file` when this succeeds. A file too short for a record that changed just now, or that
// changes within the settle time, is being written anew, not a file without a character.
RecordFileError openAtRecord(const FileAccess& files, const char* path, FileUse use, FileSlot& slot,
                             PlatformFile** file, FileStamp* stamp, std::uint64_t* offset) {
    RecordFileError error = files.open(path, use, &slot, file);
    if (error != RecordFileError::None) return error;
    error = files.measure(*file, stamp);
    // A save writes only into a file that it loaded, unchanged since: its start was read then.
    if (error == RecordFileError::None && use != FileUse::Save)
        error = refuseOtherFormats(files, *file);
    if (error == RecordFileError::None)
        error = files.positionFromEnd(*file, layout::recordDistanceFromEnd, offset);
    const auto distance = static_cast<std::uint64_t>(layout::recordDistanceFromEnd);
    // A place found from a length other than the one measured: the length is moving. Where
    // writers are kept out, nobody is part-way through truncating the file (a truncation holds
    // it open for writing); elsewhere, a short file must stay so for the settle time.
    if (error == RecordFileError::TooShort &&
        (stamp->length >= distance || changedLately(files, *stamp) ||
         (!files.writersKeptOut(*file) && !shortOnceSettled(files, *file, *stamp))))
        error = RecordFileError::BeingWritten;
    if (error == RecordFileError::None && *offset + distance != stamp->length)
        error = RecordFileError::BeingWritten;
    if (error != RecordFileError::None) files.close(*file);
    return error;
}

RecordFileError readWhole(const FileAccess& files, PlatformFile* file, std::uint64_t offset,
                          CharacterRecord& into) {
    std::size_t done = 0;
    RecordFileError error = files.readAt(file, offset, into.bytes, layout::recordSize, &done);
    if (error == RecordFileError::None && done != layout::recordSize)
        error = RecordFileError::ShortRead;
    return error;
}

// The same, of a file measured as `before` a moment ago: a read that comes short of a file that
// has changed since is of a file being cut and written anew.
RecordFileError readWholeWhileMeasured(const FileAccess& files, PlatformFile* file,
                                       std::uint64_t offset, CharacterRecord& into,
                                       const FileStamp& before) {
    RecordFileError error = readWhole(files, file, offset, into);
    FileStamp now;
    if (error == RecordFileError::ShortRead && files.measure(file, &now) == RecordFileError::None &&
        !sameStamp(now, before))
        error = RecordFileError::BeingWritten;
    return error;
}

// Where writers are not kept out: whether the file is at rest, the record read once more and the
// file measured again around `read` and `before`. Any difference means another program wrote
// meanwhile; a change within the settle time, that it may be part-way through writing.
RecordFileError checkAtRest(const FileAccess& files, PlatformFile* file, std::uint64_t offset,
                            const CharacterRecord& read, const FileStamp& before) {
    CharacterRecord again;
    FileStamp after;
    RecordFileError error = readWholeWhileMeasured(files, file, offset, again, before);
    if (error == RecordFileError::None) error = files.measure(file, &after);
    if (error != RecordFileError::None) return error;
    if (!sameRecord(read, again) || !sameStamp(before, after) ||
        files.stillAtPath(file) != RecordFileError::None)
        return RecordFileError::BeingWritten;
    return changedLately(files, after) ? RecordFileError::BeingWritten : RecordFileError::None;
}

// Writes `bytes` over the record and flushes them; whether both went through in full.
bool putBack(const FileAccess& files, PlatformFile* file, std::uint64_t offset,
             const CharacterRecord& bytes) {
    std::size_t done = 0;
    return files.writeAt(file, offset, bytes.bytes, layout::recordSize, &done) ==
               RecordFileError::None &&
           done == layout::recordSize && files.flush(file) == RecordFileError::None;
}

// Whether the file about to be written is the one loaded, untouched since: same file, same
// length and times, at rest where writers are not kept out, holding the record that was read from
// it, and, measured once more as late as can be, still the same and still at its path. `current`
// is the record there. Where this file's own open keeps writers out and it was read under that
// open already (`readUnderOpen`), nobody can have changed it since, and it is not read again.
RecordFileError checkBeforeWrite(const FileAccess& files, PlatformFile* file, std::uint64_t offset,
                                 const FileStamp& now, const FileStamp& loaded,
                                 const CharacterRecord& onDisk, CharacterRecord& current,
                                 bool readUnderOpen) {
    if (!sameStamp(now, loaded)) return RecordFileError::ChangedOnDisk;
    const bool keptOut = files.writersKeptOut(file);
    if (!keptOut && changedLately(files, now)) return RecordFileError::BeingWritten;
    if (!keptOut || !readUnderOpen) {
        RecordFileError error = readWhole(files, file, offset, current);
        if (error != RecordFileError::None) return error;
        if (!sameRecord(current, onDisk)) return RecordFileError::ChangedOnDisk;
    }
    FileStamp again;
    RecordFileError error = files.measure(file, &again);
    if (error != RecordFileError::None) return error;
    if (!sameStamp(again, loaded)) return RecordFileError::ChangedOnDisk;
    return files.stillAtPath(file);
}

// After the write and the flush: the record reads back as written and the file is still as long
// as it was, or another program wrote over the save meanwhile (possible only where writers are
// not kept out, so only there is it read back). `after` is the file as it is now.
RecordFileError checkWritten(const FileAccess& files, PlatformFile* file, std::uint64_t offset,
                             const CharacterRecord& written, const FileStamp& before,
                             FileStamp* after) {
    CharacterRecord back = written;
    RecordFileError error = RecordFileError::None;
    if (!files.writersKeptOut(file)) error = readWhole(files, file, offset, back);
    if (error == RecordFileError::None) error = files.measure(file, after);
    if (error != RecordFileError::None) return error;
    if (!sameRecord(back, written) || after->volume != before.volume ||
        after->index != before.index || after->length != before.length)
        return RecordFileError::ChangedAfterWrite;
    return RecordFileError::None;
}

}  // namespace

RecordFileError readRecordFile(const FileAccess& files, const char* path, CharacterRecord& record,
                               CharacterRecord& onDisk, FileStamp& stamp, FileUse use) {
    FileSlot slot;
    PlatformFile* file = nullptr;
    FileStamp measured;
    std::uint64_t offset = 0;
    RecordFileError error = openAtRecord(files, path, use, slot, &file, &measured, &offset);
    if (error != RecordFileError::None) return error;

    // Read aside first so that a failed read leaves the caller's record as it was.
    CharacterRecord read;
    error = readWholeWhileMeasured(files, file, offset, read, measured);
    if (error == RecordFileError::None && !files.writersKeptOut(file))
        error = checkAtRest(files, file, offset, read, measured);
    files.close(file);
    if (error != RecordFileError::None) return error;
    record = read;
    onDisk = read;
    stamp = measured;
    return RecordFileError::None;
}

RecordFileError writeRecordFile(const FileAccess& files, const char* path,
                                const CharacterRecord& record, CharacterRecord& onDisk,
                                FileStamp& stamp, const WriteAhead* ahead) {
    FileSlot slot;
    PlatformFile* file = nullptr;
    FileStamp now;
    std::uint64_t offset = 0;
    RecordFileError error = openAtRecord(files, path, FileUse::Save, slot, &file, &now, &offset);
    // The file was long enough when it was read, so now being too short means another program
    // rewrote it (or is rewriting it); and a length on the move is a change too.
    if (error == RecordFileError::TooShort || error == RecordFileError::BeingWritten)
        return RecordFileError::ChangedOnDisk;
    if (error != RecordFileError::None) return error;

    // Refuse to put an old character over a save that the game has written since, and never
    // write into a file whose length differs from the one loaded: the record is elsewhere there.
    CharacterRecord current;
    error = checkBeforeWrite(files, file, offset, now, stamp, onDisk, current, false);
    // What the save replaces is made durable first, so that it can be taken back. The note may
    // wait (for the history's lock) and flushes: the file is checked once more after it, so that
    // nothing waits between the last check and the write.
    bool noted = false;
    if (error == RecordFileError::None && ahead) {
        noted = true;
        if (ahead->note(ahead->context, files, path, current, record, now.length) !=
            RecordFileError::None)
            error = RecordFileError::HistoryFailed;
        else
            error = checkBeforeWrite(files, file, offset, now, stamp, onDisk, current, true);
    }

    FileStamp after = now;
    if (error == RecordFileError::None) {
        std::size_t done = 0;
        error = files.writeAt(file, offset, record.bytes, layout::recordSize, &done);
        if (error == RecordFileError::None && done != layout::recordSize)
            error = RecordFileError::ShortWrite;
        bool written = error == RecordFileError::None;
        // A save is reported only once it would survive a power cut.
        if (written) error = files.flush(file);
        if (error == RecordFileError::None)
            error = checkWritten(files, file, offset, record, now, &after);
        // A write that stopped part-way leaves half a character, and one that the disk did not
        // confirm may or may not be there; put back the bytes that were there, so that the file
        // is as it was and the next Save is not refused as a change on disk (its times are now
        // those of the put back).
        else if ((written || done > 0) && putBack(files, file, offset, current)) {
            if (files.measure(file, &after) == RecordFileError::None) stamp = after;
        } else if (written || done > 0) {
            // The file now holds part of the edit. Compare the next Save with what is there,
            // so that it can write the character whole rather than be refused.
            error = RecordFileError::SaveDamaged;
            CharacterRecord there;
            if (readWhole(files, file, offset, there) == RecordFileError::None &&
                files.measure(file, &after) == RecordFileError::None) {
                onDisk = there;
                stamp = after;
            }
        }
    }
    files.close(file);
    if (error == RecordFileError::None) {
        onDisk = record;
        stamp = after;
    }
    if (noted && ahead->afterWrite) ahead->afterWrite(ahead->context, files);
    return error;
}
