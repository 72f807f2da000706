// Windows hands main() its arguments in the ANSI code page, which cannot spell every name; the
// command line takes them in UTF-16 and works in UTF-8. The core's files are opened through the
// ANSI calls, so a path goes back to the ANSI code page, and only there.
#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include <algorithm>
#include <iostream>

#include "cli/platform_edge.h"
#include "editor/editor_commands.h"

namespace {

std::string utf8FromWide(const wchar_t* wide) {
    int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return std::string();
    std::string utf8(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), size, nullptr, nullptr);
    utf8.resize(size - 1);
    return utf8;
}

bool isConsole(DWORD standardHandle) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(standardHandle), &mode) != 0;
}

std::wstring wideFromUtf8(const std::string& utf8) {
    int length = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring wide(length > 0 ? length : 1, L'\0');
    if (length > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide.data(), length);
    wide.resize(wide.size() - 1);
    return wide;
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
    HANDLE search = FindFirstFileW(wideFromUtf8(pattern).c_str(), &found);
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

bool platformPath(const std::string& utf8, std::string* path, std::string* error) {
    path->clear();
    if (utf8.empty()) return true;
    int length = static_cast<int>(utf8.size());
    int wideLength =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, nullptr, 0);
    std::wstring wide(wideLength > 0 ? wideLength : 0, L'\0');
    BOOL lossy = FALSE;
    int ansiLength = 0;
    if (wideLength > 0) {
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, wide.data(),
                            wideLength);
        ansiLength = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), wideLength,
                                         nullptr, 0, nullptr, &lossy);
    }
    if (ansiLength <= 0 || lossy) {
        *error = unspellablePathBefore + std::to_string(GetACP()) + unspellablePathAfter;
        return false;
    }
    path->assign(ansiLength, '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), wideLength, path->data(),
                        ansiLength, nullptr, nullptr);
    return true;
}

std::string utf8FromPlatformPath(const std::string& path) {
    int length = static_cast<int>(path.size());
    int wideLength = MultiByteToWideChar(CP_ACP, 0, path.data(), length, nullptr, 0);
    if (wideLength <= 0) return path;
    std::wstring wide(wideLength, L'\0');
    MultiByteToWideChar(CP_ACP, 0, path.data(), length, wide.data(), wideLength);
    int utf8Length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    std::string utf8(utf8Length > 0 ? utf8Length : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, utf8.data(), utf8Length, nullptr,
                        nullptr);
    return utf8;
}

unsigned systemCodePage() {
    return GetACP();
}

bool pathExists(const std::string& utf8) {
    std::string path, error;
    return platformPath(utf8, &path, &error) && !path.empty() &&
           GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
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
