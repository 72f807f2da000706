// Win32 file access: the share modes do what locks do on POSIX. Loading allows others to read
// meanwhile, and is refused while another program has the file open for writing, so nobody
// writes it while it is read; saving allows nobody else in, and is refused while another program
// has the file open. Without FILE_SHARE_DELETE nobody can rename or remove the file meanwhile
// either.
#include <windows.h>

#include <new>

#include "record/file_access.h"

struct PlatformFile {
    HANDLE handle;
};

static_assert(sizeof(PlatformFile) <= sizeof(FileSlot), "a file fits its slot");

namespace {

RecordFileError openErrorFromLastError(const char* path) {
    switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return RecordFileError::NotFound;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return RecordFileError::InUse;
        case ERROR_ACCESS_DENIED: {
            DWORD attributes = GetFileAttributesA(path);
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
                return RecordFileError::IsDirectory;
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
                return RecordFileError::ReadOnly;
            return RecordFileError::CannotOpen;
        }
        case ERROR_WRITE_PROTECT:
            return RecordFileError::ReadOnly;
        default:
            return RecordFileError::CannotOpen;
    }
}

// ERROR_DISK_QUOTA_EXCEEDED, which mingw-w64's headers do not name.
constexpr DWORD diskQuotaExceeded = 1295;

// What the system said of a read or write that failed, where it says something a user can act on.
RecordFileError transferErrorFromLastError(RecordFileError otherwise) {
    switch (GetLastError()) {
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return RecordFileError::DiskFull;
        case diskQuotaExceeded:
            return RecordFileError::QuotaExceeded;
        case ERROR_IO_DEVICE:
        case ERROR_CRC:
            return RecordFileError::DeviceError;
        default:
            return otherwise;
    }
}

RecordFileError openWin32(const char* path, FileUse use, FileSlot* slot, PlatformFile** file) {
    DWORD share = use == FileUse::Save ? 0 : FILE_SHARE_READ;
    DWORD access = use == FileUse::Read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    HANDLE handle =
        CreateFileA(path, access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return openErrorFromLastError(path);
    *file = new (slot->bytes) PlatformFile{handle};
    return RecordFileError::None;
}

RecordFileError positionFromEndWin32(PlatformFile* file, std::int64_t distance,
                                     std::uint64_t* offset) {
    LONG high = -1;  // the upper half of the negative 64-bit distance
    DWORD low = SetFilePointer(file->handle, static_cast<LONG>(-distance), &high, FILE_END);
    if (low == INVALID_SET_FILE_POINTER) {
        DWORD error = GetLastError();
        if (error == ERROR_NEGATIVE_SEEK) return RecordFileError::TooShort;
        if (error != NO_ERROR) return RecordFileError::PositionFailed;
    }
    *offset = (static_cast<std::uint64_t>(static_cast<DWORD>(high)) << 32) | low;
    return RecordFileError::None;
}

OVERLAPPED at(std::uint64_t offset) {
    OVERLAPPED position = {};
    position.Offset = static_cast<DWORD>(offset);
    position.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return position;
}

RecordFileError readAtWin32(PlatformFile* file, std::uint64_t offset, unsigned char* bytes,
                            std::size_t size, std::size_t* done) {
    OVERLAPPED position = at(offset);
    DWORD count = 0;
    BOOL ok = ReadFile(file->handle, bytes, static_cast<DWORD>(size), &count, &position);
    *done = count;
    if (!ok && GetLastError() != ERROR_HANDLE_EOF)
        return transferErrorFromLastError(RecordFileError::ShortRead);
    return RecordFileError::None;
}

RecordFileError writeAtWin32(PlatformFile* file, std::uint64_t offset, const unsigned char* bytes,
                             std::size_t size, std::size_t* done) {
    OVERLAPPED position = at(offset);
    DWORD count = 0;
    BOOL ok = WriteFile(file->handle, bytes, static_cast<DWORD>(size), &count, &position);
    *done = count;
    return ok ? RecordFileError::None : transferErrorFromLastError(RecordFileError::ShortWrite);
}

// Loading shares reading only and saving nothing, so no other program writes meanwhile.
bool writersKeptOutWin32(PlatformFile*) {
    return true;
}

// Share mode 0: since the check, nobody else can have opened, renamed or resized the file.
RecordFileError checkUnchangedWin32(PlatformFile*) {
    return RecordFileError::None;
}

RecordFileError flushWin32(PlatformFile* file) {
    return FlushFileBuffers(file->handle)
               ? RecordFileError::None
               : transferErrorFromLastError(RecordFileError::FlushFailed);
}

void closeWin32(PlatformFile* file) {
    CloseHandle(file->handle);
    file->handle = INVALID_HANDLE_VALUE;
}

std::uint64_t clockMicrosecondsWin32() {
    return GetTickCount64() * 1000u;
}

void pauseMicrosecondsWin32(std::uint64_t microseconds) {
    Sleep(static_cast<DWORD>((microseconds + 999u) / 1000u));
}

}  // namespace

const FileAccess platformFileAccess = {openWin32,
                                       positionFromEndWin32,
                                       readAtWin32,
                                       writeAtWin32,
                                       writersKeptOutWin32,
                                       checkUnchangedWin32,
                                       flushWin32,
                                       closeWin32,
                                       clockMicrosecondsWin32,
                                       pauseMicrosecondsWin32};
const FileAccess* fileAccess = &platformFileAccess;
