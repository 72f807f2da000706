// Win32 file access: the share modes do what locks do on POSIX. Loading shares reading only, so
// that nobody writes the file while it is read; where another program already has it open for
// writing (sharing writing), loading shares writing too, and the core then takes the record only
// at rest. Saving shares reading only: a program that only reads, and shares writing, does not
// stop it, and nobody else can write meanwhile. Without FILE_SHARE_DELETE nobody can rename or
// remove the file meanwhile either.
#include <windows.h>

#include <new>

#include "record/file_access.h"

struct PlatformFile {
    HANDLE handle;
    bool writersKeptOut;  // opened without sharing writing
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

HANDLE openShared(const char* path, DWORD access, DWORD share) {
    return CreateFileA(path, access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Whether a save's open was refused because another program has the file open for writing: one
// that shares reading (so a reader sharing everything gets in) but keeps a reader who shares no
// writing out.
bool openForWritingElsewhere(const char* path) {
    HANDLE sharingAll =
        openShared(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (sharingAll == INVALID_HANDLE_VALUE) return false;
    CloseHandle(sharingAll);
    HANDLE keepingWritersOut = openShared(path, GENERIC_READ, FILE_SHARE_READ);
    if (keepingWritersOut != INVALID_HANDLE_VALUE) {
        CloseHandle(keepingWritersOut);
        return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

RecordFileError openWin32(const char* path, FileUse use, FileSlot* slot, PlatformFile** file) {
    DWORD access = use == FileUse::Read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    HANDLE handle = openShared(path, access, FILE_SHARE_READ);
    bool writersKeptOut = true;
    if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION) {
        if (use == FileUse::Save) {
            return openForWritingElsewhere(path) ? RecordFileError::OpenForWriting
                                                 : RecordFileError::InUse;
        }
        // Another program has the file open for writing: read beside it, at rest.
        handle = openShared(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE);
        writersKeptOut = false;
        if (handle == INVALID_HANDLE_VALUE) SetLastError(ERROR_SHARING_VIOLATION);
    }
    if (handle == INVALID_HANDLE_VALUE) return openErrorFromLastError(path);
    *file = new (slot->bytes) PlatformFile{handle, writersKeptOut};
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

bool writersKeptOutWin32(PlatformFile* file) {
    return file->writersKeptOut;
}

// Nanoseconds since 1970 of a FILETIME (100 ns since 1601).
std::int64_t nanosecondsOf(LARGE_INTEGER time) {
    constexpr std::int64_t from1601To1970 = 116444736000000000;
    return (time.QuadPart - from1601To1970) * 100;
}

RecordFileError measureWin32(PlatformFile* file, FileStamp* stamp) {
    BY_HANDLE_FILE_INFORMATION information;
    FILE_BASIC_INFO times;
    if (!GetFileInformationByHandle(file->handle, &information) ||
        !GetFileInformationByHandleEx(file->handle, FileBasicInfo, &times, sizeof times))
        return RecordFileError::CannotOpen;
    *stamp = FileStamp{
        information.dwVolumeSerialNumber,
        (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow,
        (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow,
        nanosecondsOf(times.LastWriteTime), nanosecondsOf(times.ChangeTime)};
    return RecordFileError::None;
}

// Without FILE_SHARE_DELETE nobody can rename another file over this one while it is open.
RecordFileError stillAtPathWin32(PlatformFile*) {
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

std::int64_t wallClockNanosecondsWin32() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    LARGE_INTEGER time;
    time.LowPart = now.dwLowDateTime;
    time.HighPart = static_cast<LONG>(now.dwHighDateTime);
    return nanosecondsOf(time);
}

// Entering a folder is not checked on Windows (everybody may pass through).
std::size_t deniedFolderWin32(const char*) {
    return 0;
}

}  // namespace

const FileAccess platformFileAccess = {openWin32,
                                       positionFromEndWin32,
                                       readAtWin32,
                                       writeAtWin32,
                                       writersKeptOutWin32,
                                       measureWin32,
                                       stillAtPathWin32,
                                       flushWin32,
                                       closeWin32,
                                       clockMicrosecondsWin32,
                                       pauseMicrosecondsWin32,
                                       wallClockNanosecondsWin32,
                                       deniedFolderWin32};
