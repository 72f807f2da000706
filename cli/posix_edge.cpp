// On Linux arguments, paths and the terminal are UTF-8 (or bytes) already.
#include <sys/stat.h>

#include "cli/platform_edge.h"
#include "text/code_page.h"

std::vector<std::string> utf8Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

bool platformPath(const std::string& utf8, std::string* path, std::string*) {
    *path = utf8;
    return true;
}

std::string utf8FromPlatformPath(const std::string& path) {
    return path;
}

unsigned systemCodePage() {
    return fallbackCodePage;
}

void expandFilePatterns(std::vector<std::string>&, std::vector<std::string>*) {}

bool pathExists(const std::string& utf8) {
    struct stat status;
    return lstat(utf8.c_str(), &status) == 0;
}

Utf8Console::Utf8Console() {}

Utf8Console::~Utf8Console() {}
