// POSIX file access. POSIX has no share modes, so the two sharing rules are upheld with
// open-file-description locks on the whole file: shared while loading (others may read),
// exclusive while saving (nobody else may use the file). A lock held elsewhere fails at once
// rather than waiting.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "record/file_access.h"

struct PlatformFile {
    int descriptor;
    std::uint64_t length;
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

RecordFileError openPosix(const char* path, FileUse use, PlatformFile** file) {
    int access = use == FileUse::Read ? O_RDONLY : O_RDWR;
    int descriptor = ::open(path, access | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) return openErrorFromErrno(errno);

    struct stat status;
    RecordFileError error = RecordFileError::None;
    if (!lockWholeFile(descriptor, use))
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
    openFiles[0] = PlatformFile{descriptor, static_cast<std::uint64_t>(status.st_size)};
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

void closePosix(PlatformFile* file) {
    ::close(file->descriptor);  // also releases the lock
    file->descriptor = -1;
}

}  // namespace

const FileAccess platformFileAccess = {openPosix, positionFromEndPosix, readAtPosix, writeAtPosix,
                                       closePosix};
