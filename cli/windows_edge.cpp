// Windows hands main() its arguments in the ANSI code page, which cannot spell every name; the
// command line takes them in UTF-16 and works in UTF-8, as the core's file calls take paths
// (record/unicode_path.h converts them).
#include <windows.h>
// after windows.h, which it needs
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iostream>

#include "cli/platform_edge.h"
#include "record/file_access_win32.h"
#include "record/unicode_path.h"

namespace {

// An unpaired surrogate is kept, in three bytes that are not UTF-8, so that the file calls refuse
// the path and the message names it, rather than another file.
std::string utf8FromWide(const wchar_t* wide) {
    std::size_t units = 0;
    while (wide[units] != L'\0') ++units;
    std::string utf8(3 * units + 1, '\0');
    std::size_t length = 0;
    utf8FromUtf16(wide, utf8.data(), utf8.size(), &length, NotUnicode::Keep);
    utf8.resize(length);
    return utf8;
}

bool isConsole(DWORD standardHandle) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(standardHandle), &mode) != 0;
}

// Where the last component of `path` begins: after its last \, / or drive's colon.
std::size_t lastComponent(const std::string& path) {
    std::size_t separator = path.find_last_of("\\/:");
    return separator == std::string::npos ? 0 : separator + 1;
}

// The files that `pattern` matches, in the order that Windows' programs list them (by name, case
// ignored), each with the pattern's folder as it was given.
std::vector<std::string> filesMatching(const std::string& pattern) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    std::wstring wide(widePathRoom, L'\0');
    HANDLE search = widePath(pattern.c_str(), wide.data(), wide.size())
                        ? FindFirstFileW(wide.c_str(), &found)
                        : INVALID_HANDLE_VALUE;
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                names.push_back(found.cFileName);
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
        int order = CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE);
        if (order == CSTR_EQUAL) order = CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, FALSE);
        return order == CSTR_LESS_THAN;
    });
    const std::string folder = pattern.substr(0, lastComponent(pattern));
    std::vector<std::string> files;
    for (const std::wstring& name : names) files.push_back(folder + utf8FromWide(name.c_str()));
    return files;
}

}  // namespace

std::vector<std::string> utf8Arguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> arguments;
    bool optionsEnded = false;
    for (int i = 0; i < count; ++i) {
        arguments.push_back(utf8FromWide(wide[i]));
        // /? asks for help, as it does of every Windows command-line program.
        if (!optionsEnded && i > 0 && arguments.back() == "/?") arguments.back() = "--help";
        optionsEnded |= arguments.back() == "--";
    }
    LocalFree(wide);
    return arguments;
}

void expandFilePatterns(std::vector<std::string>& files, std::vector<std::string>* unmatched) {
    std::vector<std::string> expanded;
    for (const std::string& file : files) {
        if (file.find_first_of("*?", lastComponent(file)) == std::string::npos) {
            expanded.push_back(file);
            continue;
        }
        std::vector<std::string> matched = filesMatching(file);
        if (matched.empty()) unmatched->push_back(file);
        expanded.insert(expanded.end(), matched.begin(), matched.end());
    }
    files = expanded;
}

unsigned systemCodePage() {
    return GetACP();
}

bool pathExists(const std::string& utf8) {
    std::wstring wide(widePathRoom, L'\0');
    return !utf8.empty() && widePath(utf8.c_str(), wide.data(), wide.size()) &&
           GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::FILE* openToRead(const std::string& utf8) {
    std::wstring wide(widePathRoom, L'\0');
    if (widePath(utf8.c_str(), wide.data(), wide.size())) return _wfopen(wide.c_str(), L"rb");
    errno = GetLastError() == ERROR_NO_UNICODE_TRANSLATION ? EILSEQ : ENAMETOOLONG;
    return nullptr;
}

int terminalColumns() {
    CONSOLE_SCREEN_BUFFER_INFO console;
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &console)) return 0;
    // One column short: a line that fills the console's last column leaves a blank line after it
    // in a console that wraps there.
    return console.srWindow.Right - console.srWindow.Left;
}

void standardOutputInBinary() {
    std::cout.flush();
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
}

bool localOffsetAt(long long utcSeconds, long long* offsetSeconds) {
    // FILETIME counts 100 ns from 1601, which SYSTEMTIME reaches up to the year 30827.
    constexpr long long from1601 = 11644473600LL, ticks = 10000000LL;
    if (utcSeconds < -from1601 || utcSeconds > 900000000000LL) return false;
    const unsigned long long utcTicks =
        static_cast<unsigned long long>(utcSeconds + from1601) * ticks;
    FILETIME utcFile{static_cast<DWORD>(utcTicks), static_cast<DWORD>(utcTicks >> 32)}, localFile;
    SYSTEMTIME utc, local;
    // No zone given: the active one, with the rules of daylight saving time of that year.
    if (!FileTimeToSystemTime(&utcFile, &utc) ||
        !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local) ||
        !SystemTimeToFileTime(&local, &localFile))
        return false;
    const unsigned long long localTicks =
        (static_cast<unsigned long long>(localFile.dwHighDateTime) << 32) | localFile.dwLowDateTime;
    *offsetSeconds =
        (static_cast<long long>(localTicks) - static_cast<long long>(utcTicks)) / ticks;
    return true;
}

Utf8Console::Utf8Console() {
    if (!isConsole(STD_OUTPUT_HANDLE) && !isConsole(STD_ERROR_HANDLE)) return;
    UINT current = GetConsoleOutputCP();
    if (current != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) previousCodePage = current;
}

Utf8Console::~Utf8Console() {
    std::cout.flush();  // what is still buffered is UTF-8 too
    if (previousCodePage) SetConsoleOutputCP(previousCodePage);
}
