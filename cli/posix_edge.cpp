// On Linux arguments, paths and the terminal are UTF-8 (or bytes) already.
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <iostream>

#include "cli/platform_edge.h"
#include "text/code_page.h"

std::vector<std::string> utf8Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

unsigned systemCodePage() {
    return fallbackCodePage;
}

void expandFilePatterns(std::vector<std::string>&, std::vector<std::string>*) {}

bool pathExists(const std::string& utf8) {
    struct stat status;
    return lstat(utf8.c_str(), &status) == 0;
}

std::FILE* openToRead(const std::string& utf8) {
    return std::fopen(utf8.c_str(), "rb");
}

int terminalColumns() {
    struct winsize size {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

void standardOutputInBinary() {
    std::cout.flush();
    std::fflush(stdout);
}

bool localOffsetAt(long long utcSeconds, long long* offsetSeconds) {
    const std::time_t time = static_cast<std::time_t>(utcSeconds);
    struct tm local {};
    if (static_cast<long long>(time) != utcSeconds) return false;
    tzset();
    if (!localtime_r(&time, &local)) return false;
    *offsetSeconds = local.tm_gmtoff;
    return true;
}

Utf8Console::Utf8Console() {}

Utf8Console::~Utf8Console() {}
