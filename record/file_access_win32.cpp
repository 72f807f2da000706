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
//
// Paths come in UTF-8 and go to the W calls in UTF-16; a full path too long for MAX_PATH goes
// with \\?\ before it, which lifts the limit.
#include "record/file_access_win32.h"

#include <windows.h>

#include <new>

#include "record/file_access.h"
#include "record/unicode_path.h"

struct PlatformFile {
    HANDLE handle;
    bool writersKeptOut;  // opened without sharing writing
    // The history's path, the caller's, while it is open to append; nullptr for a save, which
    // nobody can move or replace while it is open, and for a history read.
    const char* historyPath;
};

static_assert(sizeof(PlatformFile) <= sizeof(FileSlot), "a file fits its slot");

namespace {

constexpr DWORD wideRoom = widePathRoom;

// The longest full path that the calls take without \\?\: MAX_PATH, less the 12 characters that
// CreateDirectoryW keeps for a file's name in the folder it makes.
constexpr DWORD longPathFrom = MAX_PATH - 12;

// Whether `path` begins with `prefix`.
bool startsWith(const wchar_t* path, const wchar_t* prefix) {
    for (; *prefix; ++path, ++prefix)
        if (*path != *prefix) return false;
    return true;
}

DWORD attributesOf(const char* path) {
    wchar_t wide[wideRoom];
    return widePath(path, wide, wideRoom) ? GetFileAttributesW(wide) : INVALID_FILE_ATTRIBUTES;
}

// Moves `from` to `to`, as MoveFileExW does; false where either path cannot be spelled.
bool moveFile(const char* from, const char* to, DWORD flags) {
    wchar_t wideFrom[wideRoom], wideTo[wideRoom];
    return widePath(from, wideFrom, wideRoom) && widePath(to, wideTo, wideRoom) &&
           MoveFileExW(wideFrom, wideTo, flags);
}

RecordFileError openErrorFromLastError(const char* path) {
    switch (GetLastError()) {
        case ERROR_NO_UNICODE_TRANSLATION:
            return RecordFileError::PathNotUnicode;
        case ERROR_FILENAME_EXCED_RANGE:
            return RecordFileError::PathTooLong;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return RecordFileError::NotFound;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return RecordFileError::InUse;
        case ERROR_ACCESS_DENIED: {
            DWORD attributes = attributesOf(path);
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
HANDLE openShared(const char* path, DWORD access, DWORD share, DWORD disposition = OPEN_EXISTING,
                  DWORD flags = FILE_ATTRIBUTE_NORMAL) {
    wchar_t wide[wideRoom];
    if (!widePath(path, wide, wideRoom)) return INVALID_HANDLE_VALUE;
    return CreateFileW(wide, access, share, nullptr, disposition, flags, nullptr);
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

// The history's files beside it: `path` and `suffix` in `side`; false when they do not fit.
bool besideHistory(const char* path, const char* suffix, char (&side)[savePathSize + 8]) {
    std::size_t length = 0, extra = 0;
    while (path[length] != '\0') ++length;
    while (suffix[extra] != '\0') ++extra;
    if (length + extra >= sizeof side) return false;
    for (std::size_t i = 0; i < length; ++i) side[i] = path[i];
    for (std::size_t i = 0; i <= extra; ++i) side[length + i] = suffix[i];
    return true;
}

// Makes the missing folders on the way to `path`; the ones there stay as they are, and so do
// the parts of a \\?\ before its drive, which are no folders.
void makeFoldersTo(const char* path) {
    char folder[savePathSize];
    wchar_t wide[wideRoom];
    for (std::size_t end = 0; path[end] != '\0' && end < sizeof folder; ++end) {
        if ((path[end] == '\\' || path[end] == '/') && end > 0) {
            folder[end] = '\0';
            if (widePath(folder, wide, wideRoom)) CreateDirectoryW(wide, nullptr);
        }
        folder[end] = path[end];
    }
}

// Appending only: every write goes to the end of the file, in one piece, whatever another
// appender wrote meanwhile. Reading, for the trim.
HANDLE openToAppend(const char* path) {
    HANDLE handle =
        openShared(path, FILE_GENERIC_READ | FILE_APPEND_DATA, shareEverything, OPEN_EXISTING);
    if (handle != INVALID_HANDLE_VALUE) return handle;
    // A trim that stopped between ReplaceFile's two renames left the old history aside, whole:
    // it goes back before a new one is begun.
    char oldPath[savePathSize + 8];
    if (GetLastError() == ERROR_FILE_NOT_FOUND && besideHistory(path, ".old", oldPath))
        moveFile(oldPath, path, MOVEFILE_WRITE_THROUGH);
    for (bool foldersMade = false;; foldersMade = true) {
        handle =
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
    // Read where a trim left it aside (keepFromWin32), until an append puts it back.
    char oldPath[savePathSize + 8];
    if (handle == INVALID_HANDLE_VALUE && use == HistoryUse::Read &&
        GetLastError() == ERROR_FILE_NOT_FOUND && besideHistory(path, ".old", oldPath)) {
        handle = openShared(oldPath, GENERIC_READ, shareEverything);
        if (handle == INVALID_HANDLE_VALUE) SetLastError(ERROR_FILE_NOT_FOUND);
    }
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

// FileRenameInfoEx and the FILE_RENAME_INFO that it takes, which mingw-w64 names only for
// Windows 10 builds.
constexpr auto fileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
struct RenameInfo {
    DWORD flags;  // FILE_RENAME_FLAG_* for FileRenameInfoEx; 0 for FileRenameInfo: no replacing
    HANDLE rootDirectory;
    DWORD fileNameLength;  // in bytes
    wchar_t fileName[savePathSize + 32];
};

// Renames the file open as `file` (with DELETE access) to the full path in `rename.fileName`.
bool renameOpen(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, RenameInfo& rename) {
    DWORD length = 0;
    while (rename.fileName[length] != L'\0') ++length;
    rename.fileNameLength = length * sizeof(wchar_t);
    return SetFileInformationByHandle(file, kind, &rename, sizeof rename);
}

// Renames the file open as `file` (with DELETE access) to `path`, replacing the file there in one
// step even while other handles hold it open, as long as they all share deletion: POSIX
// semantics, which Windows 10 1809 and later have on NTFS. False where the system has them not.
bool renameOver(HANDLE file, const char* path) {
    RenameInfo rename = {};
    if (!widePath(path, rename.fileName, savePathSize + 32, 0, true)) return false;
    rename.flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
    return renameOpen(file, fileRenameInfoEx, rename);
}

// Clears history.old out of the way of the next trim. Readers, and appenders yet to follow, may
// still hold it open, and a file deleted while open keeps its name until they let go: it is
// renamed to a name of its own first (this process's, this moment's), and deleted once the last
// of them closes it, even if this process ends before it gets further.
void discardAside(const char* oldPath) {
    HANDLE handle =
        openShared(oldPath, DELETE, shareEverything, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE);
    if (handle == INVALID_HANDLE_VALUE) return;
    RenameInfo rename = {};
    if (widePath(oldPath, rename.fileName, savePathSize + 32, 24, true)) {
        DWORD end = 0;
        while (rename.fileName[end] != L'\0') ++end;
        std::uint64_t mark = (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32) ^
                             static_cast<std::uint64_t>(GetTickCount64());
        rename.fileName[end++] = L'.';
        for (int shift = 60; shift >= 0; shift -= 4)
            rename.fileName[end++] = L"0123456789abcdef"[(mark >> shift) & 15];
        rename.fileName[end] = L'\0';
        renameOpen(handle, FileRenameInfo, rename);
    }
    CloseHandle(handle);
}

}  // namespace

void (*historyTrimStep)(int step) = nullptr;

namespace {

void trimStep(int step) {
    if (historyTrimStep) historyTrimStep(step);
}

// The history is put in place whole or not at all, so that a crash at any moment leaves the old
// history or the new one. Its lock lies on the old history, held alone across the copy and the
// replacement, so that no append goes into the old one meanwhile; appenders that held it open
// follow to the new one (appendWin32). Where the system cannot rename over a file held open,
// ReplaceFile moves the old history aside to history.old and the new one into its place: one
// rename under Wine, two on older Windows, between which openHistoryWin32 finds history.old.
// When neither can replace it (a program holding it open without sharing deletion), nothing is
// changed and a later save tries again.
RecordFileError keepFromWin32(PlatformFile* file, std::uint64_t offset) {
    char newPath[savePathSize + 8], oldPath[savePathSize + 8];
    if (!besideHistory(file->historyPath, ".new", newPath) ||
        !besideHistory(file->historyPath, ".old", oldPath))
        return RecordFileError::PathTooLong;
    HANDLE handle = openShared(newPath, GENERIC_WRITE | DELETE, 0, CREATE_ALWAYS);
    if (handle == INVALID_HANDLE_VALUE) return openErrorFromLastError(newPath);
    trimStep(1);
    PlatformFile writer{handle, true, nullptr};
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
    trimStep(2);
    if (error == RecordFileError::None) error = flushWin32(&writer);
    trimStep(3);
    if (error == RecordFileError::None && renameOver(handle, file->historyPath)) {
        CloseHandle(handle);
        trimStep(4);
        return RecordFileError::None;
    }
    CloseHandle(handle);
    if (error == RecordFileError::None) {
        discardAside(oldPath);  // a crash's, after a replacement
        wchar_t replaced[wideRoom], replacement[wideRoom], aside[wideRoom];
        if (widePath(file->historyPath, replaced, wideRoom) &&
            widePath(newPath, replacement, wideRoom) && widePath(oldPath, aside, wideRoom) &&
            ReplaceFileW(replaced, replacement, aside, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                         nullptr)) {
            trimStep(4);
            discardAside(oldPath);
            return RecordFileError::None;
        }
        // The old history moved aside, the new one not in its place: the old one goes back.
        if (GetLastError() == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2)
            moveFile(oldPath, file->historyPath, MOVEFILE_WRITE_THROUGH);
        error = RecordFileError::InUse;
    }
    wchar_t wideNew[wideRoom];
    if (widePath(newPath, wideNew, wideRoom)) DeleteFileW(wideNew);
    return error;
}

// A full path in UTF-8 into `full` (room for `size` bytes), without the \\?\ that the system
// puts before a long one: \\?\UNC\server\share as \\server\share, \\?\C:\ as C:\.
bool utf8FromFullPath(wchar_t* named, char* full, std::size_t size) {
    const wchar_t* start = named;
    if (startsWith(named, L"\\\\?\\UNC\\")) {
        named[6] = L'\\';
        start = named + 6;
    } else if (startsWith(named, L"\\\\?\\")) {
        start = named + 4;
    }
    return utf8FromUtf16(start, full, size, nullptr) == UnicodeText::Converted;
}

// A save's identity: the path of the file itself as the file system names it, in its own case,
// with long names and a mapped drive's share, so that every way to one file is one save; in
// UTF-8. The path resolved against the current folder where the file cannot be opened.
bool fullPathWin32(const char* path, char* full, std::size_t size) {
    wchar_t named[wideRoom];
    HANDLE handle = openShared(path, 0, shareEverything);
    if (handle != INVALID_HANDLE_VALUE) {
        DWORD length = GetFinalPathNameByHandleW(handle, named, wideRoom,
                                                 FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        CloseHandle(handle);
        if (length > 0 && length < wideRoom && utf8FromFullPath(named, full, size)) return true;
    }
    return widePath(path, named, wideRoom, 0, true) && utf8FromFullPath(named, full, size);
}

}  // namespace

bool widePath(const char* path, wchar_t* wide, std::size_t size, std::size_t spare, bool full) {
    wchar_t given[wideRoom], resolved[wideRoom];
    std::size_t length = 0;
    UnicodeText text = utf16FromUtf8(path, given, wideRoom, &length);
    if (text != UnicodeText::Converted) {
        SetLastError(text == UnicodeText::NotUnicode ? ERROR_NO_UNICODE_TRANSLATION
                                                     : ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    const wchar_t* chosen = given;
    const wchar_t* prefix = L"";
    if (!startsWith(given, L"\\\\?\\") && !startsWith(given, L"\\\\.\\")) {
        DWORD resolvedLength = GetFullPathNameW(given, wideRoom, resolved, nullptr);
        bool resolvedFits = resolvedLength > 0 && resolvedLength < wideRoom;
        if (resolvedFits && (full || resolvedLength + spare >= longPathFrom)) {
            chosen = resolved;
            length = resolvedLength;
        } else if (full || length + spare >= longPathFrom) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return false;
        }
        if (chosen == resolved && resolvedLength + spare >= longPathFrom) {
            bool share = startsWith(resolved, L"\\\\");
            prefix = share ? L"\\\\?\\UNC" : L"\\\\?\\";
            // \\server\share as \\?\UNC\server\share: the share's first backslash goes.
            if (share) ++chosen, --length;
        }
    }
    std::size_t prefixLength = 0;
    while (prefix[prefixLength]) ++prefixLength;
    if (prefixLength + length + spare >= size) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    for (std::size_t i = 0; i < prefixLength; ++i) wide[i] = prefix[i];
    for (std::size_t i = 0; i <= length; ++i) wide[prefixLength + i] = chosen[i];
    return true;
}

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
