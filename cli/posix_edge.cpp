// On Linux arguments, paths and the terminal are UTF-8 (or bytes) already.
#include "cli/platform_edge.h"

std::vector<std::string> utf8Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

bool platformPath(const std::string& utf8, std::string* path, std::string*) {
    *path = utf8;
    return true;
}

Utf8Console::Utf8Console() {}

Utf8Console::~Utf8Console() {}
