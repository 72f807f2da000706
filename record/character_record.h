// The character record, and the two file operations that move it between a saved game and
// memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "record/record_layout.h"

// How a record operation opens its file.
enum class FileUse {
    Load,  // read and write access; others may read meanwhile
    Save,  // read and write access; nobody else may open the file meanwhile, and a file that
           // another program holds open is refused as in use
    Read,  // read access only, so a read-only file opens; others may read meanwhile
};

struct CharacterRecord {
    unsigned char bytes[layout::recordSize];
};

// Room for the longest path the platform's file calls take, with its NUL: MAX_PATH for the ANSI
// calls of Windows, PATH_MAX on Linux (the headers that name them stay out of the core).
#ifdef _WIN32
constexpr std::size_t savePathSize = 260;
#else
constexpr std::size_t savePathSize = 4096;
#endif

enum class RecordFileError {
    None,
    NotFound,          // no such file
    ReadOnly,          // the file cannot be opened for writing
    InUse,             // another program holds the file
    IsDirectory,       // the path names a directory
    CannotOpen,        // any other reason the file cannot be opened
    TooShort,          // shorter than 10806 bytes: no record
    PositionFailed,    // the record's place could not be reached
    ShortRead,         // fewer than 150 bytes could be read
    ShortWrite,        // fewer than 150 bytes could be written
    ChangedOnDisk,     // the record on disk is no longer the one that was read
    FlushFailed,       // the disk did not confirm the write
    WrittenWhileRead,  // another program wrote the record while it was being read
    DiskFull,          // the write found no room (ENOSPC, ERROR_DISK_FULL)
    QuotaExceeded,     // the write went past the user's disk quota
    DeviceError,       // the disk reported an input/output error
    SaveDamaged,     // a write stopped part-way and the bytes that were there could not be put back
    NotRegularFile,  // a FIFO, a device or a socket
    SymlinkLoop,     // the path's symbolic links loop, or nest too deep
    ReadDenied,      // no permission to read the file
    PathTooLong,     // longer than the platform's file calls take (savePathSize - 1 bytes)
};

// A person-readable reason, such as "the file is read-only".
const char* recordFileErrorReason(RecordFileError error);

struct FileAccess;  // how files are reached: record/file_access.h

// Reads the record at 10806 bytes before the end of `path`. On success both `record` and
// `onDisk` hold the bytes read; on failure neither changes and nothing else of the file is
// read. Others may read the file meanwhile; a file that another program holds for writing is
// refused, and so is a read-only one unless `use` is Read (the file is then only read).
// The record returned is always one that was on disk whole: where the platform cannot keep
// writers out during the read, it is read twice, and two reads that differ, or a file whose
// length or time of change moved meanwhile, give WrittenWhileRead.
RecordFileError readRecordFile(const FileAccess& files, const char* path, CharacterRecord& record,
                               CharacterRecord& onDisk, FileUse use = FileUse::Load);

// Writes `record` back over the 150 bytes it came from, holding the file exclusively. The bytes
// there are first compared with `onDisk`: when another program has changed them (or the file is
// now too short, or was replaced or changed length since that comparison) nothing is written.
// Success means the record has reached the disk, not only the system's cache; then `onDisk`
// becomes `record`. When the write fails part-way or the disk reports an error, the bytes that
// were there are written back; when that fails too, the result is SaveDamaged and `onDisk`
// becomes the record as it is now on disk (when it can be read), so that the next write is
// compared with what is really there. The file is never created, truncated or extended.
RecordFileError writeRecordFile(const FileAccess& files, const char* path,
                                const CharacterRecord& record, CharacterRecord& onDisk);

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
