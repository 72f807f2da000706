// The one character record of the process, the path it came from, and the two file operations
// that move it between a saved game and memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "record/record_layout.h"

// How a record operation opens its file.
enum class FileUse {
    Load,  // read and write access; others may read meanwhile
    Save,  // read and write access; nobody else may use the file meanwhile
    Read,  // read access only, so a read-only file opens; others may read meanwhile
};

struct CharacterRecord {
    unsigned char bytes[layout::recordSize];
};

constexpr std::size_t savePathSize = 256;

extern CharacterRecord characterRecord;  // what the form shows and Save writes
extern CharacterRecord recordOnDisk;     // the record as last read from or written to savePath
extern char savePath[savePathSize];      // empty until a file has been loaded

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
};

// A person-readable reason, such as "the file is read-only".
const char* recordFileErrorReason(RecordFileError error);

// Reads the record at 10806 bytes before the end of `path`. On success both `record` and
// `onDisk` hold the bytes read; on failure neither changes and nothing else of the file is
// read. Others may read the file meanwhile; a file that another program holds for writing is
// refused, and so is a read-only one unless `use` is Read (the file is then only read).
RecordFileError readRecordFile(const char* path, CharacterRecord& record, CharacterRecord& onDisk,
                               FileUse use = FileUse::Load);

// Writes `record` back over the 150 bytes it came from, holding the file exclusively. The bytes
// there are first compared with `onDisk`: when another program has changed them (or the file is
// now too short) nothing is written. On success `onDisk` becomes `record`; when the write fails
// part-way, the bytes that were there are written back. The file is never created, truncated or
// extended.
RecordFileError writeRecordFile(const char* path, const CharacterRecord& record,
                                CharacterRecord& onDisk);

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
