// The seam between the record's file operations and the platform. One implementation per
// platform (POSIX, Win32); a front-end that reaches its files another way (a browser's handles)
// gives its own, and tests wrap the platform's to inject faults. Every call answers at once:
// waiting for another program to let go of a file is for the callers, through the clock here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "record/character_record.h"

struct PlatformFile;  // a platform file, complete only in the platform's implementation

// How the history (history/) opens its file.
enum class HistoryUse {
    Append,  // created when missing, its missing folders too
    Read,    // read only, with no lock, so that a reader never holds up a save
};

// Room for one open file, given by the caller of `open` (on its stack), so that the seam keeps no
// state of its own between calls.
struct FileSlot {
    alignas(16) unsigned char bytes[256];
};

struct FileAccess {
    // Opens an existing file, its state in `slot`; never creates one. On failure says why.
    RecordFileError (*open)(const char* path, FileUse use, FileSlot* slot, PlatformFile** file);
    // Finds the offset that lies `distance` bytes before the end of the file.
    RecordFileError (*positionFromEnd)(PlatformFile* file, std::int64_t distance,
                                       std::uint64_t* offset);
    // Read or write up to `size` bytes at `offset`; `done` tells how many moved.
    RecordFileError (*readAt)(PlatformFile* file, std::uint64_t offset, unsigned char* bytes,
                              std::size_t size, std::size_t* done);
    RecordFileError (*writeAt)(PlatformFile* file, std::uint64_t offset, const unsigned char* bytes,
                               std::size_t size, std::size_t* done);
    // Whether nobody else can write the file while it is open here (a lease, a share mode), so
    // that one read of it is whole and a write meets no other.
    bool (*writersKeptOut)(PlatformFile* file);
    // Measures the open file: which file it is, its length and its times.
    RecordFileError (*measure)(PlatformFile* file, FileStamp* stamp);
    // ChangedOnDisk unless the path that was opened still names this file (another program may
    // have renamed a new file over it).
    RecordFileError (*stillAtPath)(PlatformFile* file);
    // Returns once what was written is on the disk; FlushFailed when the disk reports an error.
    RecordFileError (*flush)(PlatformFile* file);
    void (*close)(PlatformFile* file);
    // A steady clock, and a pause, for trying a file again while another program holds it.
    std::uint64_t (*clockMicroseconds)();
    void (*pauseMicroseconds)(std::uint64_t microseconds);
    // The time of day in nanoseconds since 1970, on the clock that stamps files' times.
    std::int64_t (*wallClockNanoseconds)();
    // For a file that cannot be opened for want of permission: how many leading bytes of `path`
    // name the first folder on it that may not be entered; 0 when every folder may be.
    std::size_t (*deniedFolder)(const char* path);

    // The history of saves, a file of whole lines appended by many programs at once. Opens it:
    // to append, creating it (0600) and its missing folders (0700), each made durable in its
    // folder; or to read.
    RecordFileError (*openHistory)(const char* path, HistoryUse use, FileSlot* slot,
                                   PlatformFile** file);
    // Writes a line at the end of the history in one write, which does not interleave with other
    // appenders' and goes into the file that the path names at that moment (another program may
    // have trimmed it since the open). `bytes` begins with a line break, written only where the
    // history does not end in one already (historyLineBreakNeeded), so that every line begins on
    // a line of its own whatever a crash left at the end. Holds the history's lock, shared with
    // other appenders, only for the write; InUse while another program holds it alone. `length`
    // is then the history's length with this line in it, at least.
    RecordFileError (*append)(PlatformFile* file, const unsigned char* bytes, std::size_t size,
                              std::uint64_t* length);
    // Holds the history's lock alone, at once or not at all: InUse while another program holds
    // it, shared or alone. Where the file system has no locks, a lock file beside the history
    // stands in for it among the programs that trim.
    RecordFileError (*lockAlone)(PlatformFile* file);
    // Lets go of the lock that lockAlone took.
    void (*unlock)(PlatformFile* file);
    // Makes the history hold only its bytes from `offset` on, its lock held alone: a new file
    // written beside it and flushed, then put in its place in one step, and its folder flushed,
    // so that a crash at any moment leaves the old history or the new one, whole.
    RecordFileError (*keepFrom)(PlatformFile* file, std::uint64_t offset);
    // The full path of `path`, its links resolved, in `full`; false when it cannot be found or
    // does not fit in `size` bytes.
    bool (*fullPath)(const char* path, char* full, std::size_t size);
};

// Whether a line appended to a history of `length` bytes, whose last byte is `last`, needs a line
// break before it: unless the history is empty or ends in one, a crash or a full disk cut its last
// line short, and the new line would be glued to it.
inline bool historyLineBreakNeeded(std::uint64_t length, unsigned char last) {
    return length > 0 && last != '\n';
}

// The platform's file access, on the platforms that have one (not in a page).
extern const FileAccess platformFileAccess;
