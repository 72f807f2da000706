#include "record/character_record.h"

#include <cstring>

#include "record/file_access.h"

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
            return "the file is shorter than 10806 bytes, so it holds no character";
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
        case RecordFileError::WrittenWhileRead:
            return "another program was writing the file, so its character could not be read "
                   "whole";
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
    }
    return "unknown error";
}

namespace {

// Opens `path` and finds the record's offset; the caller closes `file` when this succeeds.
RecordFileError openAtRecord(const FileAccess& files, const char* path, FileUse use, FileSlot& slot,
                             PlatformFile** file, std::uint64_t* offset) {
    RecordFileError error = files.open(path, use, &slot, file);
    if (error != RecordFileError::None) return error;
    error = files.positionFromEnd(*file, layout::recordDistanceFromEnd, offset);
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

// Writes `bytes` over the record and flushes them; whether both went through in full.
bool putBack(const FileAccess& files, PlatformFile* file, std::uint64_t offset,
             const CharacterRecord& bytes) {
    std::size_t done = 0;
    return files.writeAt(file, offset, bytes.bytes, layout::recordSize, &done) ==
               RecordFileError::None &&
           done == layout::recordSize && files.flush(file) == RecordFileError::None;
}

}  // namespace

RecordFileError readRecordFile(const FileAccess& files, const char* path, CharacterRecord& record,
                               CharacterRecord& onDisk, FileUse use) {
    FileSlot slot;
    PlatformFile* file = nullptr;
    std::uint64_t offset = 0;
    RecordFileError error = openAtRecord(files, path, use, slot, &file, &offset);
    if (error != RecordFileError::None) return error;

    // Read aside first so that a failed read leaves the caller's record as it was.
    CharacterRecord read;
    error = readWhole(files, file, offset, read);
    // A writer that takes no lock may be half-way through the record. Two equal reads, with the
    // file's length and time of change as they were when it was opened, are taken as whole.
    if (error == RecordFileError::None && !files.writersKeptOut(file)) {
        CharacterRecord again;
        error = readWhole(files, file, offset, again);
        if (error == RecordFileError::None &&
            (std::memcmp(read.bytes, again.bytes, layout::recordSize) != 0 ||
             files.checkUnchanged(file) != RecordFileError::None))
            error = RecordFileError::WrittenWhileRead;
    }
    files.close(file);
    if (error != RecordFileError::None) return error;
    record = read;
    onDisk = read;
    return RecordFileError::None;
}

RecordFileError writeRecordFile(const FileAccess& files, const char* path,
                                const CharacterRecord& record, CharacterRecord& onDisk) {
    FileSlot slot;
    PlatformFile* file = nullptr;
    std::uint64_t offset = 0;
    RecordFileError error = openAtRecord(files, path, FileUse::Save, slot, &file, &offset);
    // The file was long enough when it was read, so now being too short means another program
    // rewrote it.
    if (error == RecordFileError::TooShort) return RecordFileError::ChangedOnDisk;
    if (error != RecordFileError::None) return error;

    // Refuse to put an old character over a save that the game has written since.
    CharacterRecord current;
    error = readWhole(files, file, offset, current);
    if (error == RecordFileError::None &&
        std::memcmp(current.bytes, onDisk.bytes, layout::recordSize) != 0)
        error = RecordFileError::ChangedOnDisk;

    // Where locks do not bind the other program, it may have rewritten the file since the check.
    if (error == RecordFileError::None) error = files.checkUnchanged(file);

    if (error == RecordFileError::None) {
        std::size_t done = 0;
        error = files.writeAt(file, offset, record.bytes, layout::recordSize, &done);
        if (error == RecordFileError::None && done != layout::recordSize)
            error = RecordFileError::ShortWrite;
        bool written = error == RecordFileError::None;
        // A save is reported only once it would survive a power cut.
        if (written) error = files.flush(file);
        // A write that stopped part-way leaves half a character, and one that the disk did not
        // confirm may or may not be there; put back the bytes that were there, so that the file
        // is as it was and the next Save is not refused as a change on disk.
        if (error != RecordFileError::None && (written || done > 0) &&
            !putBack(files, file, offset, current)) {
            // The file now holds part of the edit. Compare the next Save with what is there,
            // so that it can write the character whole rather than be refused.
            error = RecordFileError::SaveDamaged;
            CharacterRecord now;
            if (readWhole(files, file, offset, now) == RecordFileError::None) onDisk = now;
        }
    }
    files.close(file);
    if (error == RecordFileError::None) onDisk = record;
    return error;
}
