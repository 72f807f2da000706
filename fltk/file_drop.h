// What a drop on the window brings. A file manager drops files as a text/uri-list: one URI a
// line, lines beginning with '#' comments, each ended by CR LF. Any other dropped text is text,
// for the field it was dropped on.
#pragma once

#include <cstddef>
#include <string>

enum class DropKind {
    Text,      // not a list of URIs: a text for the field under the drop
    File,      // the first URI names a file of this computer: `path`
    NotAFile,  // the first URI names something else (a web address, a file of another host):
               // `uri`
};

struct DroppedItem {
    DropKind kind;
    std::string path;  // File: the file's path, its %XX escapes decoded
    std::string uri;   // File and NotAFile: the first URI as dropped
};

// Reads a drop's text. `hostName` is this computer's name, which a file URI may give as its
// host ("file://NAME/path"), as "localhost" and an empty host do.
DroppedItem readDrop(const char* text, std::size_t length, const char* hostName);
