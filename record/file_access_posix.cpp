// POSIX file access. POSIX has no share modes, so the sharing rules are upheld with
// open-file-description locks on the whole file: shared while loading (others may read), and
// exclusive while saving, unless only readers hold locks (a program that only reads never stops a
// save; the save then takes a shared lock, which still keeps out a writer that locks). A lock held
// elsewhere fails at once rather than waiting. Where the file system cannot lock at all (a share
// without a lock daemon), the classic process lock is tried, and then the file is used without
// one.
//
// A lock binds only programs that take one. A game that rewrites its save without a lock is held
// off on Linux by a lease: a read lease while loading (granted while nobody has the file open for
// writing), a write lease while saving (granted while nobody has it open at all). While either is
// held, another program's open for writing (or truncate) waits until this one has closed the
// file, or until the system's lease-break time runs out (/proc/sys/fs/lease-break-time, 45 s by
// default), so a load reads the record whole and a save writes it alone, in the moment each
// takes. A lease keeps nobody from renaming another file over the path: the save looks for that.
// Where no lease can be had (a file of another user, a file system without leases, a file that
// another program has open), the core takes the file only at rest: two reads that agree, measures
// that agree, and a last change older than the settle time. A save first asks whether another
// program has the file open for writing (a read lease, taken and given up at once, is granted only
// while none has), and is refused while one has: that is the game, which may write at any moment.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#ifdef __linux__
#include <dirent.h>
#include <sys/syscall.h>
#endif
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "record/file_access.h"

struct PlatformFile {
    int descriptor;
    bool leased;       // nobody else can open it for writing, truncate it or change its length
    const char* path;  // the caller's, for the duration of the operation
    // The file's status as last asked, and whether it still holds: the open's own answer serves
    // as the first measure; under a lease, where nobody else can change the file, every status
    // serves until this program writes. Its device and inode are the descriptor's for as long as
    // it is open.
    struct stat status;
    bool statusFresh;
    bool lockFileHeld;  // a history's lock file, where its file system has no locks
};

static_assert(sizeof(PlatformFile) <= sizeof(FileSlot) && alignof(PlatformFile) <= 16,
              "a file fits its slot");

namespace {

// How many leading bytes of `path` name the first folder on it that this process may not
// enter, 0 when it may enter them all.
std::size_t deniedFolderPosix(const char* path) {
    char folder[savePathSize];
    for (std::size_t end = 1; path[end] != '\0' && end < sizeof folder; ++end) {
        if (path[end] != '/' || path[end - 1] == '/') continue;
        std::memcpy(folder, path, end);
        folder[end] = '\0';
        if (faccessat(AT_FDCWD, folder, X_OK, AT_EACCESS) != 0 && errno == EACCES) return end;
    }
    return 0;
}

// What the system said of a read or write that failed, where it says something a user can act on.
RecordFileError transferErrorFromErrno(int error, RecordFileError otherwise) {
    switch (error) {
        case ENOSPC:
            return RecordFileError::DiskFull;
        case EDQUOT:
            return RecordFileError::QuotaExceeded;
        case EIO:
            return RecordFileError::DeviceError;
        default:
            return otherwise;
    }
}

// What the system said of an open for `use` that failed.
RecordFileError openErrorFromErrno(int error, FileUse use, const char* path) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return RecordFileError::NotFound;
        case EACCES:
        case EPERM:
            if (deniedFolderPosix(path) > 0) return RecordFileError::FolderDenied;
            // Only a save opens the file for writing.
            return use == FileUse::Save ? RecordFileError::ReadOnly : RecordFileError::ReadDenied;
        case EROFS:
            return RecordFileError::ReadOnly;
        case ENXIO:  // a socket, or a device with nothing behind it
            return RecordFileError::NotRegularFile;
        case ELOOP:
            return RecordFileError::SymlinkLoop;
        case ETXTBSY:
        case EWOULDBLOCK:  // another program's lease, which a non-blocking open does not wait for
            return RecordFileError::InUse;
        case EISDIR:
            return RecordFileError::IsDirectory;
        default:  // a full disk, a quota, an input/output error: said as such
            return transferErrorFromErrno(error, RecordFileError::CannotOpen);
    }
}

enum class Hold { Held, InUse, Unavailable };

// EAGAIN and EACCES: another program holds a lock that conflicts. Anything else (EINVAL, ENOLCK,
// ENOSYS, EOPNOTSUPP): this file system, or this system, cannot lock the file.
Hold holdFromLockResult(int result) {
    if (result == 0) return Hold::Held;
    return errno == EAGAIN || errno == EACCES ? Hold::InUse : Hold::Unavailable;
}

// Takes a lock of `type` on the whole file with `command` (F_OFD_SETLK or F_SETLK). When a save's
// exclusive lock meets only other programs' shared locks (readers), it takes a shared one.
Hold lockWholeFileWith(int descriptor, int command, short type) {
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;  // start 0, length 0: the whole file, however it grows
    Hold hold = holdFromLockResult(fcntl(descriptor, command, &lock));
    if (hold != Hold::InUse || type != F_WRLCK) return hold;
    struct flock writer = {};
    writer.l_type = F_RDLCK;  // what would stop a shared lock: another's exclusive one
    writer.l_whence = SEEK_SET;
    int query = command == F_SETLK ? F_GETLK : command;
#ifdef F_OFD_GETLK
    if (command == F_OFD_SETLK) query = F_OFD_GETLK;
#endif
    if (fcntl(descriptor, query, &writer) != 0 || writer.l_type != F_UNLCK) return Hold::InUse;
    return lockWholeFileWith(descriptor, command, F_RDLCK);
}

Hold lockWholeFile(int descriptor, FileUse use) {
    short type = use == FileUse::Save ? F_WRLCK : F_RDLCK;
    Hold hold = Hold::Unavailable;
#ifdef F_OFD_SETLK
    hold = lockWholeFileWith(descriptor, F_OFD_SETLK, type);
    if (hold != Hold::Unavailable) return hold;
#endif
    // The classic lock is the process's, not the descriptor's; the record operations hold one
    // descriptor of a file at a time, so here it does the same.
    return lockWholeFileWith(descriptor, F_SETLK, type);
}

// Whether this process has the file of `descriptor` open for writing on another descriptor too,
// such as the standard input and output it was started with (`set /dev/stdin ... <> game.sav`).
// Read from /proc into a buffer of its own, with no allocation.
bool openForWritingElsewhereHere(int descriptor) {
#ifdef __linux__
    struct stat file;
    if (fstat(descriptor, &file) != 0) return false;
    int directory = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) return false;
    bool found = false;
    alignas(8) char entries[4096];
    long count;
    while (!found && (count = syscall(SYS_getdents64, directory, entries, sizeof entries)) > 0) {
        for (long at = 0; at < count && !found;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(entries + at);
            at += entry->d_reclen;
            int other = 0;
            const char* digit = entry->d_name;
            for (; *digit >= '0' && *digit <= '9'; ++digit) other = other * 10 + (*digit - '0');
            struct stat status;
            if (*digit != '\0' || digit == entry->d_name || other == descriptor ||
                other == directory || fstat(other, &status) != 0)
                continue;
            int flags = fcntl(other, F_GETFL);
            found = status.st_dev == file.st_dev && status.st_ino == file.st_ino && flags >= 0 &&
                    (flags & O_ACCMODE) != O_RDONLY;
        }
    }
    ::close(directory);
    return found;
#else
    (void)descriptor;
    return false;
#endif
}

// Another program's open sends a lease holder SIGIO, whose default action ends the process. A
// record operation needs no notice (its close, moments later, lets the other program in) and
// this program has no other use for SIGIO, so it is ignored, once, whichever thread comes first.
void ignoreLeaseBreaks() {
#ifdef F_SETLEASE
    static const bool signalIgnored = signal(SIGIO, SIG_IGN) != SIG_ERR;
    (void)signalIgnored;
#endif
}

// A read lease on a load's read-only descriptor, a write lease on a save's. Refused (EAGAIN) for
// a file that another program has open (for writing, for a read lease), for one of another user
// (EACCES), on a file system without leases (EINVAL): the file is then taken only at rest.
bool leaseWholeFile(int descriptor, FileUse use) {
#ifdef F_SETLEASE
    ignoreLeaseBreaks();
    return fcntl(descriptor, F_SETLEASE, use == FileUse::Save ? F_WRLCK : F_RDLCK) == 0;
#else
    (void)descriptor;
    (void)use;
    return false;
#endif
}

enum class Writers { None, Some, Unknown };

// Whether another program has the file at `path` open for writing: a read lease is granted only
// while nobody has. Asked before a save opens the file for writing, since its own descriptor
// would keep the lease from being granted; the lease is given up at once.
Writers otherWriters(const char* path) {
#ifdef F_SETLEASE
    int probe = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (probe < 0) return Writers::Unknown;  // the save's own open says why
    ignoreLeaseBreaks();
    Writers writers = Writers::Unknown;
    if (fcntl(probe, F_SETLEASE, F_RDLCK) == 0) {
        fcntl(probe, F_SETLEASE, F_UNLCK);
        writers = Writers::None;
    } else if (errno == EAGAIN && !openForWritingElsewhereHere(probe)) {
        writers = Writers::Some;
    }
    ::close(probe);
    return writers;
#else
    (void)path;
    return Writers::Unknown;
#endif
}

// What a file of this status may be used for.
RecordFileError checkKind(const char* path, FileUse use, const struct stat& status) {
    if (S_ISDIR(status.st_mode)) return RecordFileError::IsDirectory;
    if (!S_ISREG(status.st_mode)) return RecordFileError::NotRegularFile;
    if (use == FileUse::Read) return RecordFileError::None;
    // A file with no write permission is read-only for everybody, root included, as a read-only
    // file is on Windows.
    if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return RecordFileError::ReadOnly;
    // A load opens the file for reading only (a writer's descriptor, even this program's, keeps
    // the read lease from being granted), so it asks whether the file could be written.
    if (use == FileUse::Load && faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0)
        return openErrorFromErrno(errno, FileUse::Save, path);
    return RecordFileError::None;
}

RecordFileError openPosix(const char* path, FileUse use, FileSlot* slot, PlatformFile** file) {
    // The game, or any program that has the save open for writing, may write at any moment: a
    // save waits until it has let go. A write lease is granted only while no other program has
    // the file open at all, so once it is held there is nobody to ask about; otherwise the save
    // asks (with its own descriptor closed, which would keep the question's lease from being
    // granted) and opens the file anew. A directory or a FIFO is not asked about.
    if (use == FileUse::Save) {
        int descriptor = ::open(path, O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (descriptor >= 0) {
            struct stat status;
            if (lockWholeFile(descriptor, use) != Hold::InUse && leaseWholeFile(descriptor, use) &&
                fstat(descriptor, &status) == 0 &&
                checkKind(path, use, status) == RecordFileError::None) {
                *file = new (slot->bytes) PlatformFile{descriptor, true, path, status, true, false};
                return RecordFileError::None;
            }
            ::close(descriptor);
        }
        if (otherWriters(path) == Writers::Some) return RecordFileError::OpenForWriting;
    }

    // Non-blocking, so that neither a FIFO or a device nor another program's lease holds the
    // open: a leased file fails at once, and is tried again as any file in use. Opened for
    // reading only unless saving, so that a load can take a read lease.
    int access = use == FileUse::Save ? O_RDWR : O_RDONLY;
    int descriptor = ::open(path, access | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0) return openErrorFromErrno(errno, use, path);

    // Held first and measured then: a directory or a FIFO takes the lock (or refuses it as a file
    // system that cannot lock) and no lease, and is refused for what it is.
    struct stat status;
    RecordFileError error = RecordFileError::None;
    bool leased = false;
    if (lockWholeFile(descriptor, use) == Hold::InUse)
        error = RecordFileError::InUse;
    else
        leased = leaseWholeFile(descriptor, use);
    if (error == RecordFileError::None && fstat(descriptor, &status) != 0)
        error = RecordFileError::CannotOpen;
    if (error == RecordFileError::None) error = checkKind(path, use, status);
    if (error != RecordFileError::None) {
        ::close(descriptor);
        return error;
    }
    *file = new (slot->bytes) PlatformFile{descriptor, leased, path, status, true, false};
    return RecordFileError::None;
}

std::int64_t nanosecondsOf(const struct timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// The file's status now: the last one asked, while it holds, or asked afresh.
bool statusNow(PlatformFile* file) {
    if (!file->statusFresh && fstat(file->descriptor, &file->status) != 0) return false;
    file->statusFresh = file->leased;
    return true;
}

RecordFileError measurePosix(PlatformFile* file, FileStamp* stamp) {
    if (!statusNow(file)) return RecordFileError::CannotOpen;
    const struct stat& status = file->status;
    *stamp = FileStamp {
        static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
            static_cast<std::uint64_t>(status.st_size),
#if defined(__APPLE__)
            nanosecondsOf(status.st_mtimespec), nanosecondsOf(status.st_ctimespec)
    };
#else
            nanosecondsOf(status.st_mtim), nanosecondsOf(status.st_ctim)
    };
#endif
    return RecordFileError::None;
}

RecordFileError positionFromEndPosix(PlatformFile* file, std::int64_t distance,
                                     std::uint64_t* offset) {
    // Under a lease no other program can change the length, and this one never does: the length
    // last measured holds. Without one, it is asked afresh, so that a length on the move shows.
    if (!file->leased && fstat(file->descriptor, &file->status) != 0)
        return RecordFileError::PositionFailed;
    file->statusFresh = file->leased;
    auto length = static_cast<std::uint64_t>(file->status.st_size);
    if (length < static_cast<std::uint64_t>(distance)) return RecordFileError::TooShort;
    *offset = length - static_cast<std::uint64_t>(distance);
    return RecordFileError::None;
}

RecordFileError readAtPosix(PlatformFile* file, std::uint64_t offset, unsigned char* bytes,
                            std::size_t size, std::size_t* done) {
    *done = 0;
    while (*done < size) {
        ssize_t count = pread(file->descriptor, bytes + *done, size - *done,
                              static_cast<off_t>(offset + *done));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return transferErrorFromErrno(errno, RecordFileError::ShortRead);
        if (count == 0) break;  // end of file
        *done += static_cast<std::size_t>(count);
    }
    return RecordFileError::None;
}

RecordFileError writeAtPosix(PlatformFile* file, std::uint64_t offset, const unsigned char* bytes,
                             std::size_t size, std::size_t* done) {
    *done = 0;
    file->statusFresh = false;
    while (*done < size) {
        ssize_t count = pwrite(file->descriptor, bytes + *done, size - *done,
                               static_cast<off_t>(offset + *done));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return transferErrorFromErrno(errno, RecordFileError::ShortWrite);
        if (count == 0) return RecordFileError::ShortWrite;
        *done += static_cast<std::size_t>(count);
    }
    return RecordFileError::None;
}

bool writersKeptOutPosix(PlatformFile* file) {
    return file->leased;
}

// A lease does not stop another program from renaming a new file over the path.
RecordFileError stillAtPathPosix(PlatformFile* file) {
    struct stat atPath;
    if (stat(file->path, &atPath) != 0 || atPath.st_dev != file->status.st_dev ||
        atPath.st_ino != file->status.st_ino)
        return RecordFileError::ChangedOnDisk;
    return RecordFileError::None;
}

RecordFileError flushPosix(PlatformFile* file) {
    int result;
    do {
#if defined(__APPLE__)
        result = fsync(file->descriptor);
#else
        result = fdatasync(file->descriptor);
#endif
    } while (result != 0 && errno == EINTR);
    return result == 0 ? RecordFileError::None
                       : transferErrorFromErrno(errno, RecordFileError::FlushFailed);
}

void closePosix(PlatformFile* file) {
    ::close(file->descriptor);  // also releases the lock and the lease
    file->descriptor = -1;
}

std::uint64_t clockMicrosecondsPosix() {
    struct timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000u +
           static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
}

void pauseMicrosecondsPosix(std::uint64_t microseconds) {
    struct timespec left = {static_cast<time_t>(microseconds / 1000000u),
                            static_cast<long>(microseconds % 1000000u) * 1000};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

std::int64_t wallClockNanosecondsPosix() {
    struct timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    return nanosecondsOf(now);
}

// The folder that holds `path`, with its NUL, in `folder`; false when it does not fit.
bool folderOf(const char* path, char* folder, std::size_t size) {
    const char* slash = std::strrchr(path, '/');
    std::size_t length = !slash ? 1 : slash == path ? 1 : static_cast<std::size_t>(slash - path);
    if (length >= size) return false;
    std::memcpy(folder, !slash ? "." : path, length);
    folder[length] = '\0';
    return true;
}

// Makes a new name in `folder` durable: a file created or renamed there, a folder made there.
// Returns 0, or the error that kept it from the disk.
int flushFolder(const char* folder) {
    int descriptor = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return errno;
    int result;
    while ((result = fsync(descriptor)) != 0 && errno == EINTR) {
    }
    int error = result == 0 ? 0 : errno;
    ::close(descriptor);
    return error;
}

int flushFolderOf(const char* path) {
    char folder[savePathSize];
    return folderOf(path, folder, sizeof folder) ? flushFolder(folder) : ENAMETOOLONG;
}

// Makes the missing folders on the way to `path`, each 0700 (the history is the user's alone),
// and each durable in the folder that holds it. Returns 0, or why one could not be made.
int makeFoldersTo(const char* path) {
    char folder[savePathSize];
    std::size_t length = std::strlen(path);
    if (length >= sizeof folder) return ENAMETOOLONG;
    std::memcpy(folder, path, length + 1);
    int error = 0;
    for (std::size_t end = 1; end < length && error == 0; ++end) {
        if (folder[end] != '/') continue;
        folder[end] = '\0';
        if (mkdir(folder, 0700) == 0)
            error = flushFolderOf(folder);
        else if (errno != EEXIST)  // an existing one stays as it is
            error = errno;
        folder[end] = '/';
    }
    return error;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Takes the history's lock, shared or alone, at once or not at all.
Hold lockHistory(int descriptor, short type) {
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
#ifdef F_OFD_SETLK
    Hold hold = holdFromLockResult(fcntl(descriptor, F_OFD_SETLK, &lock));
    if (hold != Hold::Unavailable) return hold;
#endif
    return holdFromLockResult(fcntl(descriptor, F_SETLK, &lock));
}

void unlockHistoryDescriptor(int descriptor) {
    struct flock unlock = {};
    unlock.l_type = F_UNLCK;
    unlock.l_whence = SEEK_SET;
#ifdef F_OFD_SETLK
    if (fcntl(descriptor, F_OFD_SETLK, &unlock) == 0) return;
#endif
    fcntl(descriptor, F_SETLK, &unlock);
}

// Opens the history to append, creating it, and its folders, where it is missing. A history
// created here is made durable in its folder at once: a save that relies on its line must not
// lose the file in a crash.
int openToAppend(const char* path) {
    // Read too: a trim finds where the newest lines begin, an append how the history ends.
    int flags = O_RDWR | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    for (int attempt = 0; attempt < 4; ++attempt) {
        int descriptor = ::open(path, flags);
        if (descriptor >= 0 || errno != ENOENT) return descriptor;
        descriptor = ::open(path, flags | O_CREAT | O_EXCL, 0600);
        if (descriptor < 0 && errno == ENOENT) {
            int error = makeFoldersTo(path);
            descriptor = ::open(path, flags | O_CREAT | O_EXCL, 0600);
            if (descriptor < 0 && errno == ENOENT && error != 0) errno = error;
        }
        if (descriptor >= 0) {
            // A history whose name may not survive a crash is none: it goes, to be made again.
            int error = flushFolderOf(path);
            if (error == 0) return descriptor;
            ::close(descriptor);
            unlink(path);
            errno = error;
            return -1;
        }
        if (errno != EEXIST) return descriptor;  // another program created it meanwhile: open it
    }
    return ::open(path, flags);
}

RecordFileError openHistoryPosix(const char* path, HistoryUse use, FileSlot* slot,
                                 PlatformFile** file) {
    int descriptor = use == HistoryUse::Read
                         ? ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)
                         : openToAppend(path);
    if (descriptor < 0)
        return openErrorFromErrno(errno, use == HistoryUse::Read ? FileUse::Read : FileUse::Save,
                                  path);
    struct stat status;
    RecordFileError error = RecordFileError::None;
    if (fstat(descriptor, &status) != 0)
        error = RecordFileError::CannotOpen;
    else if (S_ISDIR(status.st_mode))
        error = RecordFileError::IsDirectory;
    else if (!S_ISREG(status.st_mode))
        error = RecordFileError::NotRegularFile;
    if (error != RecordFileError::None) {
        ::close(descriptor);
        return error;
    }
    *file = new (slot->bytes) PlatformFile{descriptor, false, path, status, false, false};
    return RecordFileError::None;
}

RecordFileError appendPosix(PlatformFile* file, const unsigned char* bytes, std::size_t size,
                            std::uint64_t* length) {
    // A program that trimmed the history since the open renamed a new file over it: the line
    // goes into that one.
    struct stat atPath;
    for (int attempt = 0;; ++attempt) {
        if (lockHistory(file->descriptor, F_RDLCK) == Hold::InUse) return RecordFileError::InUse;
        // The open file is the one measured when it was opened (a descriptor's file never changes).
        if (stat(file->path, &atPath) == 0 && sameFile(file->status, atPath)) break;
        unlockHistoryDescriptor(file->descriptor);
        int descriptor = openToAppend(file->path);
        if (descriptor < 0) return openErrorFromErrno(errno, FileUse::Save, file->path);
        struct stat opened;
        if (fstat(descriptor, &opened) != 0) {
            ::close(descriptor);
            return RecordFileError::CannotOpen;
        }
        ::close(file->descriptor);
        file->descriptor = descriptor;
        file->status = opened;
        if (attempt == 8) return RecordFileError::InUse;
    }
    // Every appender's line ends in a line break, so an end without one is what a crash or a full
    // disk left: the line break goes first, in the same write.
    unsigned char last = '\n';
    if (atPath.st_size > 0) {
        std::size_t done = 0;
        readAtPosix(file, static_cast<std::uint64_t>(atPath.st_size) - 1, &last, 1, &done);
        if (done != 1) last = '\n';
    }
    std::size_t skipped =
        historyLineBreakNeeded(static_cast<std::uint64_t>(atPath.st_size), last) ? 0 : 1;
    ssize_t count;
    do {
        count = ::write(file->descriptor, bytes + skipped, size - skipped);
    } while (count < 0 && errno == EINTR);
    int error = errno;
    unlockHistoryDescriptor(file->descriptor);
    if (count < 0) return transferErrorFromErrno(error, RecordFileError::ShortWrite);
    // The history's length with this line added: at least that, longer by what others appended
    // meanwhile, which at worst puts a trim off to a later append.
    *length = static_cast<std::uint64_t>(atPath.st_size) + static_cast<std::uint64_t>(count);
    file->statusFresh = false;
    return static_cast<std::size_t>(count) == size - skipped ? RecordFileError::None
                                                             : RecordFileError::ShortWrite;
}

// Where a file system has no locks, the programs that trim take turns through a file beside the
// history that only one can create. One older than this was left by a program that died while
// trimming.
constexpr std::int64_t staleLockFileNanoseconds = 60ll * 1000000000;

bool lockFilePath(const char* path, char* lockPath, std::size_t size) {
    std::size_t length = std::strlen(path);
    if (length + sizeof ".lock" > size) return false;
    std::memcpy(lockPath, path, length);
    std::memcpy(lockPath + length, ".lock", sizeof ".lock");
    return true;
}

RecordFileError takeLockFile(PlatformFile* file) {
    char lockPath[savePathSize + 8];
    if (!lockFilePath(file->path, lockPath, sizeof lockPath)) return RecordFileError::PathTooLong;
    for (int attempt = 0; attempt < 2; ++attempt) {
        int descriptor = ::open(lockPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
        if (descriptor >= 0) {
            ::close(descriptor);
            file->lockFileHeld = true;
            return RecordFileError::None;
        }
        struct stat status;
        if (errno != EEXIST || stat(lockPath, &status) != 0) return RecordFileError::InUse;
        struct timespec now = {};
        clock_gettime(CLOCK_REALTIME, &now);
        if (nanosecondsOf(now) - nanosecondsOf(status.st_mtim) < staleLockFileNanoseconds)
            return RecordFileError::InUse;
        unlink(lockPath);  // its trimmer died; another may be taking it over too, and one wins
    }
    return RecordFileError::InUse;
}

RecordFileError lockAlonePosix(PlatformFile* file) {
    switch (lockHistory(file->descriptor, F_WRLCK)) {
        case Hold::Held:
            return RecordFileError::None;
        case Hold::InUse:
            return RecordFileError::InUse;
        case Hold::Unavailable:
            break;
    }
    return takeLockFile(file);
}

void unlockPosix(PlatformFile* file) {
    if (!file->lockFileHeld) {
        unlockHistoryDescriptor(file->descriptor);
        return;
    }
    char lockPath[savePathSize + 8];
    if (lockFilePath(file->path, lockPath, sizeof lockPath)) unlink(lockPath);
    file->lockFileHeld = false;
}

// Copies the bytes of `from` between `offset` and its end to the end of `to`, which holds those
// before `copied`; `copied` then says where the copy ended.
RecordFileError copyTail(PlatformFile* from, PlatformFile* to, std::uint64_t offset,
                         std::uint64_t* copied) {
    unsigned char buffer[65536];
    for (;;) {
        std::size_t done = 0, written = 0;
        RecordFileError error = readAtPosix(from, *copied, buffer, sizeof buffer, &done);
        if (error != RecordFileError::None || done == 0) return error;
        error = writeAtPosix(to, *copied - offset, buffer, done, &written);
        if (error != RecordFileError::None) return error;
        *copied += done;
    }
}

// Appends the bytes of `from` from `copied` on to the file `to`, whole lines in each write, as
// every appender writes them, so that no line is cut by another's; whether any went over.
bool carryOver(PlatformFile* from, int to, std::uint64_t copied) {
    if (fcntl(to, F_SETFL, O_APPEND) != 0) return false;
    unsigned char buffer[65536];
    bool carried = false;
    for (;;) {
        std::size_t done = 0;
        if (readAtPosix(from, copied, buffer, sizeof buffer, &done) != RecordFileError::None ||
            done == 0)
            return carried;
        std::size_t whole = done;
        while (done == sizeof buffer && whole > 0 && buffer[whole - 1] != '\n') --whole;
        if (whole == 0) whole = done;  // a line longer than the buffer: no line is
        ssize_t count;
        do {
            count = ::write(to, buffer, whole);
        } while (count < 0 && errno == EINTR);
        if (count <= 0) return carried;
        copied += static_cast<std::uint64_t>(count);
        carried = true;
    }
}

RecordFileError keepFromPosix(PlatformFile* file, std::uint64_t offset) {
    char newPath[savePathSize + 8];
    std::size_t length = std::strlen(file->path);
    if (length + 5 > sizeof newPath) return RecordFileError::PathTooLong;
    std::memcpy(newPath, file->path, length);
    std::memcpy(newPath + length, ".new", 5);
    int to = ::open(newPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0600);
    if (to < 0) return openErrorFromErrno(errno, FileUse::Save, newPath);
    PlatformFile copy{to, false, newPath, {}, false, false};
    std::uint64_t copied = offset;
    RecordFileError error = copyTail(file, &copy, offset, &copied);
    if (error == RecordFileError::None) error = flushPosix(&copy);
    if (error == RecordFileError::None && std::rename(newPath, file->path) != 0)
        error = RecordFileError::CannotOpen;
    if (error != RecordFileError::None) {
        ::close(to);
        unlink(newPath);
        return error;
    }
    flushFolderOf(file->path);
    // Where no lock keeps appenders out, a line may have gone into the old history after the
    // copy, before the rename: it is carried over, appended after the lines that others have
    // appended since the rename, never written over them.
    if (file->lockFileHeld && carryOver(file, to, copied)) flushPosix(&copy);
    ::close(to);
    return RecordFileError::None;
}

bool fullPathPosix(const char* path, char* full, std::size_t size) {
    char resolved[PATH_MAX];
    if (!realpath(path, resolved)) return false;
    std::size_t length = std::strlen(resolved);
    if (length >= size) return false;
    std::memcpy(full, resolved, length + 1);
    return true;
}

}  // namespace

const FileAccess platformFileAccess = {openPosix,
                                       positionFromEndPosix,
                                       readAtPosix,
                                       writeAtPosix,
                                       writersKeptOutPosix,
                                       measurePosix,
                                       stillAtPathPosix,
                                       flushPosix,
                                       closePosix,
                                       clockMicrosecondsPosix,
                                       pauseMicrosecondsPosix,
                                       wallClockNanosecondsPosix,
                                       deniedFolderPosix,
                                       openHistoryPosix,
                                       appendPosix,
                                       lockAlonePosix,
                                       unlockPosix,
                                       keepFromPosix,
                                       fullPathPosix};
