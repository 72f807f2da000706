/*
 * Classifies a dropped text. readDrop splits it into lines, skips empty and '#' lines, and treats
 * the whole drop as text unless every remaining line looks like a URI. Only the first URI is then
 * examined: filePath accepts a file URI whose host is empty, localhost or this computer's name,
 * and whose path has no query, fragment or %00, and returns that path decoded.
 */
#include "fltk/file_drop.h"

#include <strings.h>

#include <cctype>
#include <vector>

namespace {

bool isSchemeCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// A URI as text/uri-list holds it: a scheme, ':', and no space or control character.
bool looksLikeUri(const std::string& line) {
    if (line.empty() || !std::isalpha(static_cast<unsigned char>(line[0]))) return false;
    std::size_t colon = 1;
    while (colon < line.size() && isSchemeCharacter(line[colon])) ++colon;
    // The colon must be found and must not be the last character, so "a:" alone and a line without
    // any colon are both refused.
    if (colon >= line.size() - 1 || line[colon] != ':') return false;
    for (char c : line)
        if (static_cast<unsigned char>(c) <= ' ' || c == '\x7f') return false;
    return true;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The path of a file URI, %XX decoded; "" when the URI names no file of this computer or
// spells a byte that no path can hold.
std::string filePath(const std::string& uri, const char* hostName) {
    constexpr std::size_t schemeLength = 5;
    if (strncasecmp(uri.c_str(), "file:", schemeLength) != 0) return "";
    std::string rest = uri.substr(schemeLength);
    if (rest.compare(0, 2, "//") == 0) {
        std::size_t slash = rest.find('/', 2);
        if (slash == std::string::npos) return "";
        std::string host = rest.substr(2, slash - 2);
        if (!host.empty() && strcasecmp(host.c_str(), "localhost") != 0 &&
            (!hostName || strcasecmp(host.c_str(), hostName) != 0))
            return "";
        rest = rest.substr(slash);
    }
    if (rest.empty() || rest[0] != '/') return "";
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '?' || rest[i] == '#') return "";  // a query or fragment names no file
        if (rest[i] != '%') {
            path += rest[i];
            continue;
        }
        int high = i + 2 < rest.size() ? hexValue(rest[i + 1]) : -1;
        int low = high >= 0 ? hexValue(rest[i + 2]) : -1;
        // "%4" at the end or "%g1" fails the hex check; %00 is refused because a path cannot hold
        // a NUL byte.
        if (low < 0 || (high == 0 && low == 0)) return "";
        // For example "%20" gives 2 * 16 + 0 = 32, a space.
        path += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return path;
}

}  // namespace

DroppedItem readDrop(const char* text, std::size_t length, const char* hostName) {
    std::vector<std::string> uris;
    std::size_t start = 0;
    while (start < length) {
        std::size_t end = start;
        while (end < length && text[end] != '\n') ++end;
        std::string line(text + start, end - start);
        // CR LF endings leave a '\r' to drop, and a last line without '\n' is still read because
        // end stops at length.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        start = end + 1;
        if (line.empty() || line[0] == '#') continue;
        // One line that is not a URI makes the whole drop text, even after valid URIs.
        if (!looksLikeUri(line)) return DroppedItem{DropKind::Text, "", ""};
        uris.push_back(line);
    }
    if (uris.empty()) return DroppedItem{DropKind::Text, "", ""};
    std::string path = filePath(uris[0], hostName);
    if (path.empty()) return DroppedItem{DropKind::NotAFile, "", uris[0]};
    return DroppedItem{DropKind::File, path, uris[0]};
}
