// On Linux arguments, paths and the terminal are UTF-8 (or bytes) already.
#include <sys/stat.h>

#include <cstdio>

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

Utf8Console::Utf8Console() {}

Utf8Console::~Utf8Console() {}
