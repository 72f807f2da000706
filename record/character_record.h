// The character record, and the two file operations that move it between a saved game and
// memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "record/record_layout.h"

// How a record operation opens its file.
enum class FileUse {
    Load,  // read and write access; others may read meanwhile
    Save,  // read and write access; nobody else may open the file meanwhile, and a file that
           // another program holds open is refused as in use
    Read,  // read access only, so a read-only file opens; others may read meanwhile
};

// How many bytes of a file's start a read looks at, to refuse other programs' files.
constexpr std::size_t leadingBytesChecked = 4;

struct CharacterRecord {
    unsigned char bytes[layout::recordSize];
};

// Whether two records hold the same 150 bytes.
inline bool sameRecord(const CharacterRecord& a, const CharacterRecord& b) {
    return std::memcmp(a.bytes, b.bytes, sizeof a.bytes) == 0;
}

// Room for the longest path the programs take, with its NUL: PATH_MAX on Linux (the headers that
// name it stay out of the core), and as many bytes of UTF-8 on Windows, whose own limit (32767
// UTF-16 units behind \\?\) would make every buffer that holds a path eight times larger.
constexpr std::size_t savePathSize = 4096;

enum class RecordFileError {
    None,
    NotFound,        // no such file
    ReadOnly,        // the file cannot be opened for writing
    InUse,           // another program holds the file
    IsDirectory,     // the path names a directory
    CannotOpen,      // any other reason the file cannot be opened
    TooShort,        // shorter than 10806 bytes: no record
    PositionFailed,  // the record's place could not be reached
    ShortRead,       // fewer than 150 bytes could be read
    ShortWrite,      // fewer than 150 bytes could be written
    ChangedOnDisk,   // the record on disk is no longer the one that was read
    FlushFailed,     // the disk did not confirm the write
    DiskFull,        // the write found no room (ENOSPC, ERROR_DISK_FULL)
    QuotaExceeded,   // the write went past the user's disk quota
    DeviceError,     // the disk reported an input/output error
    SaveDamaged,     // a write stopped part-way and the bytes that were there could not be put back
    NotRegularFile,  // a FIFO, a device or a socket
    SymlinkLoop,     // the path's symbolic links loop, or nest too deep
    ReadDenied,      // no permission to read the file
    PathTooLong,     // longer than the platform's file calls take (savePathSize - 1 bytes)
    BeingWritten,    // another program is writing the file: it changed while it was read, or
                     // within the settle time
    OpenForWriting,  // a save meets another program that has the file open for writing
    FolderDenied,    // a folder on the path may not be entered
    HistoryFailed,   // what a save notes before it writes (its history) could not be written
    SpssDataFile,    // the file says at its start that it is SPSS's, whose files are *.sav too
    ChangedAfterWrite,  // the record was written, and another program changed it right after
    PathNotUnicode,     // the path holds bytes that are not UTF-8, or an unpaired surrogate
};

// What a file is and when it last changed, as the file system tells it. Two measures that are
// equal name the same file, unchanged between them, provided that its last change was already
// older than the settle time at the first: a later change would then bear a later time.
struct FileStamp {
    std::uint64_t volume;  // the device or volume, and
    std::uint64_t index;   // the file on it: which file this is, whatever its path
    std::uint64_t length;
    std::int64_t modified;  // nanoseconds since 1970, on the file system's clock
    std::int64_t changed;   // the last change of contents or status (ctime; Windows' ChangeTime)
};

// A file whose last change is younger than this is taken to be in the middle of being written,
// where nothing keeps writers out while it is read or saved: games write their saves in pieces,
// with pauses of up to a few hundred milliseconds between them (150 ms measured beside one that
// writes 4 KB at a time), and a file system's clock moves in ticks of up to 10 ms.
constexpr std::int64_t settleNanoseconds = 500000000;

// A person-readable reason, such as "the file is read-only".
const char* recordFileErrorReason(RecordFileError error);

struct FileAccess;  // how files are reached: record/file_access.h

// Reads the record at 10806 bytes before the end of `path`. On success `record` and `onDisk`
// hold the bytes read and `stamp` the file as it was measured; on failure none of them changes
// and nothing else of the file is read. Others may read the file meanwhile, and so may a program
// that has it open for writing; a read-only file is refused unless `use` is Read (the file is
// then only read). The record returned is always one that was on disk whole, the file at rest:
// where the platform cannot keep writers out during the read, it is read twice, and two reads
// that differ, a file whose identity, length or times moved meanwhile, or one changed within the
// settle time, give BeingWritten. A file too short to hold a record is
// TooShort, or BeingWritten while it changed within the settle time (a game writing it anew);
// where writers are not kept out, it is watched for the settle time first, and one that changes
// meanwhile is BeingWritten too (a truncation shows its length before its time of change).
RecordFileError readRecordFile(const FileAccess& files, const char* path, CharacterRecord& record,
                               CharacterRecord& onDisk, FileStamp& stamp,
                               FileUse use = FileUse::Load);

// What a save makes durable before it writes the record (the history of saves): given the file,
// the record there and the one about to be written, and the file's length. When it fails, the
// save writes nothing. `afterWrite` (optional) runs once the save's file is closed, whatever
// became of it, for work that must not wait between the save's last check and its write (the
// history's trim).
struct WriteAhead {
    RecordFileError (*note)(void* context, const FileAccess& files, const char* path,
                            const CharacterRecord& before, const CharacterRecord& after,
                            std::uint64_t length);
    void* context;
    void (*afterWrite)(void* context, const FileAccess& files) = nullptr;
};

// Writes `record` back over the 150 bytes it came from. Nothing is written unless the file is
// still the one `stamp` measured, of the same length and times, its record still `onDisk`, and,
// where writers are not kept out, at rest (ChangedOnDisk, BeingWritten); nor while another
// program has it open for writing (OpenForWriting) or holds it with a lock or share mode of its
// own (InUse). A program that only reads it does not stop the save. Success means the record has
// reached the disk, not only the system's cache, and reads back as written; then `onDisk` becomes
// `record` and `stamp` the file as it is now. A record that another program changed right after
// the write is ChangedAfterWrite: the save was made, and is no longer what the file holds. When
// the write fails part-way or the disk reports an error, the bytes that were there are written
// back; when that fails too, the result is SaveDamaged and `onDisk` and `stamp` become the file
// as it is now (when it can be read), so that the next write is compared with what is really
// there. The file is never created, truncated or extended. With `ahead`, its note is made once
// the file has passed every check, and then every check is made once more, so that nothing waits
// between the last of them and the write; a note that fails is HistoryFailed, and nothing is
// written.
RecordFileError writeRecordFile(const FileAccess& files, const char* path,
                                const CharacterRecord& record, CharacterRecord& onDisk,
                                FileStamp& stamp, const WriteAhead* ahead = nullptr);

// Unsigned little-endian integers of 1, 2 or 4 bytes, byte by byte.
inline std::uint32_t readUnsigned(const CharacterRecord& record, std::size_t offset,
                                  std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = width; i > 0; --i) value = (value << 8) | record.bytes[offset + i - 1];
    return value;
}

// Stores the low `width` bytes of `value`.
inline void writeUnsigned(CharacterRecord& record, std::size_t offset, std::size_t width,
                          std::uint32_t value) {
    for (std::size_t i = 0; i < width; ++i, value >>= 8)
        record.bytes[offset + i] = static_cast<unsigned char>(value & 0xFF);
}
