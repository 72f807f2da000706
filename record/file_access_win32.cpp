// Win32 file access: the share modes do what locks do on POSIX. Loading shares reading only, so
// that nobody writes the file while it is read; where another program already has it open for
// writing (sharing writing), loading shares writing too, and the core then takes the record only
// at rest. Saving shares reading only: a program that only reads, and shares writing, does not
// stop it, and nobody else can write meanwhile. Without FILE_SHARE_DELETE nobody can rename or
// remove the file meanwhile either.
//
// The history of saves is shared by every program that appends to it or reads it, and by the
// user, who may move it away or delete it while they hold it open, so it shares everything. Its
// lock is a byte-range lock: Windows holds every program, the holder's other handles included, to
// the locks on the bytes it reads or writes, so the lock lies on one byte far past any length the
// history reaches, where nobody reads or writes, and binds only those who take it, as a POSIX lock
// does.
#include <windows.h>

#include <new>

#include "record/file_access.h"

struct PlatformFile {
    HANDLE handle;
    bool writersKeptOut;  // opened without sharing writing
    // The history's path, the caller's, while it is open to append; nullptr for a save, which
    // nobody can move or replace while it is open, and for a history read.
    const char* historyPath;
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

constexpr DWORD shareEverything = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// An existing file unless `disposition` says otherwise.
HANDLE openShared(const char* path, DWORD access, DWORD share, DWORD disposition = OPEN_EXISTING) {
    return CreateFileA(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Whether a save's open was refused because another program has the file open for writing: one
// that shares reading (so a reader sharing everything gets in) but keeps a reader who shares no
// writing out.
bool openForWritingElsewhere(const char* path) {
    HANDLE sharingAll = openShared(path, GENERIC_READ, shareEverything);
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
        if (handle == INVALID_HANDLE_VALUE) return RecordFileError::InUse;
    }
    if (handle == INVALID_HANDLE_VALUE) return openErrorFromLastError(path);
    *file = new (slot->bytes) PlatformFile{handle, writersKeptOut, nullptr};
    return RecordFileError::None;
}

// The file's length in what GetFileInformationByHandle tells of it.
std::uint64_t lengthOf(const BY_HANDLE_FILE_INFORMATION& information) {
    return (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
}

RecordFileError positionFromEndWin32(PlatformFile* file, std::int64_t distance,
                                     std::uint64_t* offset) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file->handle, &information))
        return RecordFileError::PositionFailed;
    std::uint64_t length = lengthOf(information);
    if (length < static_cast<std::uint64_t>(distance)) return RecordFileError::TooShort;
    *offset = length - static_cast<std::uint64_t>(distance);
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
        lengthOf(information), nanosecondsOf(times.LastWriteTime), nanosecondsOf(times.ChangeTime)};
    return RecordFileError::None;
}

// Whether `path` names the file open as `handle`: the same volume and the same file index.
bool namesFile(const char* path, HANDLE handle) {
    // Opened for no data, so that no share mode refuses it.
    HANDLE atPath = openShared(path, 0, shareEverything);
    if (atPath == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION opened, named;
    bool same = GetFileInformationByHandle(handle, &opened) &&
                GetFileInformationByHandle(atPath, &named) &&
                opened.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
                opened.nFileIndexHigh == named.nFileIndexHigh &&
                opened.nFileIndexLow == named.nFileIndexLow;
    CloseHandle(atPath);
    return same;
}

// A save is opened without FILE_SHARE_DELETE: nobody can rename another file over it while it
// is open. The history shares deletion: it may have been moved away, and another file put in its
// place.
RecordFileError stillAtPathWin32(PlatformFile* file) {
    if (!file->historyPath || namesFile(file->historyPath, file->handle))
        return RecordFileError::None;
    return RecordFileError::ChangedOnDisk;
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

// Makes the missing folders on the way to `path`; the ones there stay as they are.
void makeFoldersTo(const char* path) {
    char folder[savePathSize];
    for (std::size_t end = 0; path[end] != '\0' && end < sizeof folder; ++end) {
        if ((path[end] == '\\' || path[end] == '/') && end > 0) {
            folder[end] = '\0';
            CreateDirectoryA(folder, nullptr);
        }
        folder[end] = path[end];
    }
}

// Appending only: every write goes to the end of the file, in one piece, whatever another
// appender wrote meanwhile. Reading, for the trim.
HANDLE openToAppend(const char* path) {
    for (bool foldersMade = false;; foldersMade = true) {
        HANDLE handle =
            openShared(path, FILE_GENERIC_READ | FILE_APPEND_DATA, shareEverything, OPEN_ALWAYS);
        if (handle != INVALID_HANDLE_VALUE || foldersMade || GetLastError() != ERROR_PATH_NOT_FOUND)
            return handle;
        makeFoldersTo(path);
    }
}

// The history's lock: one byte far past any length the history reaches.
OVERLAPPED lockByte() {
    return at(0x7FFFFFFF00000000u);
}

// Takes the history's lock (LOCKFILE_EXCLUSIVE_LOCK: alone) at once or not at all. False only
// while another program holds it: a file system that cannot lock leaves the history to its
// appends alone, which still go in whole.
bool lockHistory(HANDLE handle, DWORD flags) {
    OVERLAPPED position = lockByte();
    return LockFileEx(handle, flags | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &position) ||
           GetLastError() != ERROR_LOCK_VIOLATION;
}

// A folder cannot be opened as a file: openErrorFromLastError finds it by its attributes.
RecordFileError openHistoryWin32(const char* path, HistoryUse use, FileSlot* slot,
                                 PlatformFile** file) {
    HANDLE handle = use == HistoryUse::Read ? openShared(path, GENERIC_READ, shareEverything)
                                            : openToAppend(path);
    if (handle == INVALID_HANDLE_VALUE) return openErrorFromLastError(path);
    *file =
        new (slot->bytes) PlatformFile{handle, false, use == HistoryUse::Append ? path : nullptr};
    return RecordFileError::None;
}

// Under the lock, shared, and into the file that the path names: the history may have been moved
// away since the open, and another file put in its place. At the end of the file, where the
// handle's append-only access puts every write anyway.
RecordFileError appendWin32(PlatformFile* file, const unsigned char* bytes, std::size_t size,
                            std::uint64_t* length) {
    for (int attempt = 0;; ++attempt) {
        if (!lockHistory(file->handle, 0)) return RecordFileError::InUse;
        if (namesFile(file->historyPath, file->handle)) break;
        OVERLAPPED position = lockByte();
        UnlockFileEx(file->handle, 0, 1, 0, &position);
        HANDLE handle = openToAppend(file->historyPath);
        if (handle == INVALID_HANDLE_VALUE) return openErrorFromLastError(file->historyPath);
        CloseHandle(file->handle);
        file->handle = handle;
        if (attempt == 8) return RecordFileError::InUse;
    }
    // Every appender's line ends in a line break, so an end without one is what a crash or a full
    // disk left: the line break goes first, in the same write.
    LARGE_INTEGER size0;
    unsigned char last = '\n';
    if (GetFileSizeEx(file->handle, &size0) && size0.QuadPart > 0) {
        std::size_t read = 0;
        readAtWin32(file, static_cast<std::uint64_t>(size0.QuadPart) - 1, &last, 1, &read);
        if (read != 1) last = '\n';
    } else {
        size0.QuadPart = 0;
    }
    const auto before = static_cast<std::uint64_t>(size0.QuadPart);
    const std::size_t skipped = historyLineBreakNeeded(before, last) ? 0 : 1;
    std::size_t done = 0;
    RecordFileError error =
        writeAtWin32(file, ~std::uint64_t{0}, bytes + skipped, size - skipped, &done);
    OVERLAPPED position = lockByte();
    UnlockFileEx(file->handle, 0, 1, 0, &position);
    if (error == RecordFileError::None && done != size - skipped)
        error = RecordFileError::ShortWrite;
    *length = before + done;
    return error;
}

RecordFileError lockAloneWin32(PlatformFile* file) {
    return lockHistory(file->handle, LOCKFILE_EXCLUSIVE_LOCK) ? RecordFileError::None
                                                              : RecordFileError::InUse;
}

void unlockWin32(PlatformFile* file) {
    OVERLAPPED position = lockByte();
    UnlockFileEx(file->handle, 0, 1, 0, &position);
}

// Windows renames nothing over a file that a handle holds open, and every appender holds the
// history open, this one too: the bytes from `offset` on are moved down to the history's start in
// place, and the file is cut after them, under the lock held alone, so that no append comes
// between. They reach the disk before the cut, so that the cut never leaves the file shorter than
// what it keeps. A reader meanwhile, and every reader after a crash part-way, finds the history
// with some lines twice and one line cut where the move stopped, which reading skips as it skips
// any line that does not parse: no line is lost, and no whole line is skipped.
RecordFileError keepFromWin32(PlatformFile* file, std::uint64_t offset) {
    HANDLE handle = openShared(file->historyPath, GENERIC_WRITE, shareEverything);
    if (handle == INVALID_HANDLE_VALUE) return openErrorFromLastError(file->historyPath);
    PlatformFile writer{handle, false, nullptr};
    unsigned char buffer[16384];
    std::uint64_t kept = 0;
    RecordFileError error;
    for (;;) {
        std::size_t read = 0, written = 0;
        error = readAtWin32(file, offset + kept, buffer, sizeof buffer, &read);
        if (error != RecordFileError::None || read == 0) break;
        error = writeAtWin32(&writer, kept, buffer, read, &written);
        if (error == RecordFileError::None && written != read) error = RecordFileError::ShortWrite;
        if (error != RecordFileError::None) break;
        kept += read;
    }
    FILE_END_OF_FILE_INFO end;
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(kept);
    if (error == RecordFileError::None) error = flushWin32(&writer);
    if (error == RecordFileError::None &&
        !SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof end))
        error = RecordFileError::ShortWrite;
    if (error == RecordFileError::None) error = flushWin32(&writer);
    CloseHandle(handle);
    return error;
}

// The path as the system resolves it against the current folder.
bool fullPathWin32(const char* path, char* full, std::size_t size) {
    DWORD length = GetFullPathNameA(path, static_cast<DWORD>(size), full, nullptr);
    return length > 0 && length < size;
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
                                       deniedFolderWin32,
                                       openHistoryWin32,
                                       appendWin32,
                                       lockAloneWin32,
                                       unlockWin32,
                                       keepFromWin32,
                                       fullPathWin32};
