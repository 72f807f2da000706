// POSIX file access. POSIX has no share modes, so the two sharing rules are upheld with
// open-file-description locks on the whole file: shared while loading (others may read),
// exclusive while saving. A lock held elsewhere fails at once rather than waiting.
//
// A lock binds only programs that take one. A game that rewrites its save without a lock is held
// off on Linux by a write lease, taken for the whole of a save: the kernel grants it only while
// no other program has the file open, and while it is held another program's open (or
// truncate) waits until the save has closed the file. Where no lease can be had (a file of
// another user, a file system without leases), the lock alone remains, and the save checks just
// before writing that the file was neither replaced nor changed in length since it was checked.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "record/file_access.h"

struct PlatformFile {
    int descriptor;
    std::uint64_t length;  // measured once the file is held
    dev_t device;
    ino_t inode;
    bool leased;       // nobody else can open, truncate or change the length meanwhile
    const char* path;  // the caller's, for the duration of the operation
};

namespace {

PlatformFile openFiles[1];  // the record operations hold at most one file at a time

RecordFileError openErrorFromErrno(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return RecordFileError::NotFound;
        case EACCES:
        case EPERM:
        case EROFS:
            return RecordFileError::ReadOnly;
        case ETXTBSY:
            return RecordFileError::InUse;
        case EISDIR:
            return RecordFileError::IsDirectory;
        default:
            return RecordFileError::CannotOpen;
    }
}

bool lockWholeFile(int descriptor, FileUse use) {
    struct flock lock = {};
    lock.l_type = use == FileUse::Save ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;  // start 0, length 0: the whole file, however it grows
#ifdef F_OFD_SETLK
    return fcntl(descriptor, F_OFD_SETLK, &lock) == 0;
#else
    return fcntl(descriptor, F_SETLK, &lock) == 0;
#endif
}

enum class Lease { Held, InUse, Unavailable };

Lease leaseWholeFile(int descriptor) {
#ifdef F_SETLEASE
    // Another program's open sends the lease holder SIGIO, whose default action ends the
    // process. A save needs no notice (its close, moments later, lets the other program in) and
    // this program has no other use for SIGIO, so it is ignored, once for the process.
    static bool signalIgnored = false;
    if (!signalIgnored) signalIgnored = signal(SIGIO, SIG_IGN) != SIG_ERR;
    if (fcntl(descriptor, F_SETLEASE, F_WRLCK) == 0) return Lease::Held;
    // EAGAIN: another open of the file exists. EACCES, EINVAL: not the owner, or no leases here.
    if (errno == EAGAIN || errno == EBUSY) return Lease::InUse;
#else
    (void)descriptor;
#endif
    return Lease::Unavailable;
}

RecordFileError openPosix(const char* path, FileUse use, PlatformFile** file) {
    int access = use == FileUse::Read ? O_RDONLY : O_RDWR;
    int descriptor = ::open(path, access | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) return openErrorFromErrno(errno);

    struct stat status;
    RecordFileError error = RecordFileError::None;
    Lease lease = Lease::Unavailable;
    if (!lockWholeFile(descriptor, use))
        error = RecordFileError::InUse;
    else if (use == FileUse::Save && (lease = leaseWholeFile(descriptor)) == Lease::InUse)
        error = RecordFileError::InUse;
    else if (fstat(descriptor, &status) != 0)
        error = RecordFileError::CannotOpen;
    else if (S_ISDIR(status.st_mode))
        error = RecordFileError::IsDirectory;
    else if (!S_ISREG(status.st_mode))
        error = RecordFileError::CannotOpen;
    // A file with no write permission is read-only for everybody, root included, as a
    // read-only file is on Windows.
    else if (use != FileUse::Read && (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        error = RecordFileError::ReadOnly;
    if (error != RecordFileError::None) {
        ::close(descriptor);
        return error;
    }
    openFiles[0] = PlatformFile{descriptor,           static_cast<std::uint64_t>(status.st_size),
                                status.st_dev,        status.st_ino,
                                lease == Lease::Held, path};
    *file = &openFiles[0];
    return RecordFileError::None;
}

RecordFileError positionFromEndPosix(PlatformFile* file, std::int64_t distance,
                                     std::uint64_t* offset) {
    if (file->length < static_cast<std::uint64_t>(distance)) return RecordFileError::TooShort;
    *offset = file->length - static_cast<std::uint64_t>(distance);
    return RecordFileError::None;
}

RecordFileError readAtPosix(PlatformFile* file, std::uint64_t offset, unsigned char* bytes,
                            std::size_t size, std::size_t* done) {
    *done = 0;
    while (*done < size) {
        ssize_t count = pread(file->descriptor, bytes + *done, size - *done,
                              static_cast<off_t>(offset + *done));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return RecordFileError::ShortRead;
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
        if (count <= 0) return RecordFileError::ShortWrite;
        *done += static_cast<std::size_t>(count);
    }
    return RecordFileError::None;
}

RecordFileError checkUnchangedPosix(PlatformFile* file) {
    struct stat status;
    // Under the lease the length cannot change; without it, a writer that takes no lock may have
    // truncated and rewritten the file in place.
    if (!file->leased && (fstat(file->descriptor, &status) != 0 ||
                          static_cast<std::uint64_t>(status.st_size) != file->length))
        return RecordFileError::ChangedOnDisk;
    // Nor does a lease stop another program from renaming a new file over the path.
    if (stat(file->path, &status) != 0 || status.st_dev != file->device ||
        status.st_ino != file->inode)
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
    return result == 0 ? RecordFileError::None : RecordFileError::FlushFailed;
}

void closePosix(PlatformFile* file) {
    ::close(file->descriptor);  // also releases the lock and the lease
    file->descriptor = -1;
}

}  // namespace

const FileAccess platformFileAccess = {openPosix,    positionFromEndPosix, readAtPosix,
                                       writeAtPosix, checkUnchangedPosix,  flushPosix,
                                       closePosix};
