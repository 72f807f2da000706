// The seam between the record's file operations and the platform. One implementation per
// platform (POSIX, Win32); tests swap `fileAccess` to inject faults.
#pragma once

#include <cstddef>
#include <cstdint>

#include "record/character_record.h"

struct PlatformFile;  // a platform file, complete only in the platform's implementation

struct FileAccess {
    // Opens an existing file; never creates one. On failure says why.
    RecordFileError (*open)(const char* path, FileUse use, PlatformFile** file);
    // Finds the offset that lies `distance` bytes before the end of the file.
    RecordFileError (*positionFromEnd)(PlatformFile* file, std::int64_t distance,
                                       std::uint64_t* offset);
    // Read or write up to `size` bytes at `offset`; `done` tells how many moved.
    RecordFileError (*readAt)(PlatformFile* file, std::uint64_t offset, unsigned char* bytes,
                              std::size_t size, std::size_t* done);
    RecordFileError (*writeAt)(PlatformFile* file, std::uint64_t offset, const unsigned char* bytes,
                               std::size_t size, std::size_t* done);
    void (*close)(PlatformFile* file);
};

extern const FileAccess platformFileAccess;
extern const FileAccess* fileAccess;  // platformFileAccess unless a test says otherwise
