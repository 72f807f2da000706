// POSIX file access. POSIX has no share modes, so the two sharing rules are upheld with
// open-file-description locks on the whole file: shared while loading (others may read),
// exclusive while saving. A lock held elsewhere fails at once rather than waiting. Where the file
// system cannot lock at all (a share without a lock daemon), the classic process lock is tried,
// and then the file is used without one.
//
// A lock binds only programs that take one. A game that rewrites its save without a lock is held
// off on Linux by a lease: a read lease while loading (granted while nobody has the file open for
// writing), a write lease while saving (granted while nobody has it open at all). While either is
// held, another program's open for writing (or truncate) waits until this one has closed the
// file, so a load reads the record whole and a save writes it alone. Where no lease can be had (a
// file of another user, a file system without leases), a load reads the record twice, and a save
// checks just before writing that the file was neither replaced nor changed since it was opened.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#ifdef __linux__
#include <dirent.h>
#include <sys/syscall.h>
#endif
#include <unistd.h>

#include <new>

#include "record/file_access.h"

struct PlatformFile {
    int descriptor;
    struct stat opened;  // measured once the file is held
    bool leased;         // nobody else can open it for writing, truncate it or change its length
    const char* path;    // the caller's, for the duration of the operation
};

static_assert(sizeof(PlatformFile) <= sizeof(FileSlot) && alignof(PlatformFile) <= 16,
              "a file fits its slot");

namespace {

// What the system said of an open for `use` that failed.
RecordFileError openErrorFromErrno(int error, FileUse use) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return RecordFileError::NotFound;
        case EACCES:
        case EPERM:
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
        default:
            return RecordFileError::CannotOpen;
    }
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

enum class Hold { Held, InUse, Unavailable };

// EAGAIN and EACCES: another program holds a lock that conflicts. Anything else (EINVAL, ENOLCK,
// ENOSYS, EOPNOTSUPP): this file system, or this system, cannot lock the file.
Hold holdFromLockResult(int result) {
    if (result == 0) return Hold::Held;
    return errno == EAGAIN || errno == EACCES ? Hold::InUse : Hold::Unavailable;
}

Hold lockWholeFile(int descriptor, FileUse use) {
    struct flock lock = {};
    lock.l_type = use == FileUse::Save ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;  // start 0, length 0: the whole file, however it grows
    Hold hold = Hold::Unavailable;
#ifdef F_OFD_SETLK
    hold = holdFromLockResult(fcntl(descriptor, F_OFD_SETLK, &lock));
    if (hold != Hold::Unavailable) return hold;
#endif
    // The classic lock is the process's, not the descriptor's; the record operations hold one
    // descriptor of a file at a time, so here it does the same.
    return holdFromLockResult(fcntl(descriptor, F_SETLK, &lock));
}

// Whether this process has the file of `descriptor` open on another descriptor too, such as the
// standard input it was started with (`set /dev/stdin ... < game.sav`). Read from /proc into a
// buffer of its own, with no allocation.
bool openElsewhereHere(int descriptor) {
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
            found = status.st_dev == file.st_dev && status.st_ino == file.st_ino;
        }
    }
    ::close(directory);
    return found;
#else
    (void)descriptor;
    return false;
#endif
}

Hold leaseWholeFile(int descriptor, FileUse use) {
#ifdef F_SETLEASE
    // Another program's open sends the lease holder SIGIO, whose default action ends the
    // process. A record operation needs no notice (its close, moments later, lets the other
    // program in) and this program has no other use for SIGIO, so it is ignored, once.
    static bool signalIgnored = false;
    if (!signalIgnored) signalIgnored = signal(SIGIO, SIG_IGN) != SIG_ERR;
    if (fcntl(descriptor, F_SETLEASE, use == FileUse::Save ? F_WRLCK : F_RDLCK) == 0)
        return Hold::Held;
    // EAGAIN: another open (for writing, for a read lease) exists. EACCES: not the file's owner.
    // EINVAL: no leases on this file system. An open that is this program's own is no other
    // program's: the file is then used as where no lease can be had.
    if ((errno == EAGAIN || errno == EBUSY) && !openElsewhereHere(descriptor)) return Hold::InUse;
#else
    (void)descriptor;
    (void)use;
#endif
    return Hold::Unavailable;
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
        return openErrorFromErrno(errno, FileUse::Save);
    return RecordFileError::None;
}

// Locks the file and leases it where it can, then measures it: under a lease, nobody can change
// it until it is closed.
RecordFileError holdFile(int descriptor, FileUse use, struct stat* status, bool* leased) {
    if (lockWholeFile(descriptor, use) == Hold::InUse) return RecordFileError::InUse;
    Hold lease = leaseWholeFile(descriptor, use);
    if (lease == Hold::InUse) return RecordFileError::InUse;
    *leased = lease == Hold::Held;
    return fstat(descriptor, status) == 0 ? RecordFileError::None : RecordFileError::CannotOpen;
}

RecordFileError openPosix(const char* path, FileUse use, FileSlot* slot, PlatformFile** file) {
    // Non-blocking, so that neither a FIFO or a device nor another program's lease holds the
    // open: a leased file fails at once, and is tried again as any file in use. Opened for
    // reading only unless saving, so that a load can take a read lease.
    int access = use == FileUse::Save ? O_RDWR : O_RDONLY;
    int descriptor = ::open(path, access | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0) return openErrorFromErrno(errno, use);

    // Held first and measured once: a directory or a FIFO takes the lock (or refuses it as a file
    // system that cannot lock) and no lease, and is refused for what it is.
    struct stat status;
    bool leased = false;
    RecordFileError error = holdFile(descriptor, use, &status, &leased);
    if (error == RecordFileError::None) error = checkKind(path, use, status);
    if (error != RecordFileError::None) {
        ::close(descriptor);
        return error;
    }
    *file = new (slot->bytes) PlatformFile{descriptor, status, leased, path};
    return RecordFileError::None;
}

RecordFileError positionFromEndPosix(PlatformFile* file, std::int64_t distance,
                                     std::uint64_t* offset) {
    auto length = static_cast<std::uint64_t>(file->opened.st_size);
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

RecordFileError checkUnchangedPosix(PlatformFile* file) {
    struct stat status;
    const struct stat& opened = file->opened;
    // Under the lease the length cannot change; without it, a writer that takes no lock may have
    // truncated and rewritten the file in place, or be writing it now.
    if (!file->leased &&
        (fstat(file->descriptor, &status) != 0 || status.st_size != opened.st_size ||
         status.st_mtim.tv_sec != opened.st_mtim.tv_sec ||
         status.st_mtim.tv_nsec != opened.st_mtim.tv_nsec))
        return RecordFileError::ChangedOnDisk;
    // Nor does a lease stop another program from renaming a new file over the path.
    if (stat(file->path, &status) != 0 || status.st_dev != opened.st_dev ||
        status.st_ino != opened.st_ino)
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

}  // namespace

const FileAccess platformFileAccess = {openPosix,
                                       positionFromEndPosix,
                                       readAtPosix,
                                       writeAtPosix,
                                       writersKeptOutPosix,
                                       checkUnchangedPosix,
                                       flushPosix,
                                       closePosix,
                                       clockMicrosecondsPosix,
                                       pauseMicrosecondsPosix};
const FileAccess* fileAccess = &platformFileAccess;
