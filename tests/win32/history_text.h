// The history of saves as the Windows drivers read it back: its lines, a line's fields, and a
// record as a line writes it.
#pragma once

#include <string>
#include <vector>

#include "record/character_record.h"

// The whole lines of `text`, each without its newline; `rest` gets what follows the last one.
inline std::vector<std::string> historyLinesIn(const std::string& text, std::string* rest) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c != '\n') {
            line += c;
            continue;
        }
        lines.push_back(line);
        line.clear();
    }
    *rest = line;
    return lines;
}

// Field `index` of a line, counting from 0; "" past its last.
inline std::string tabField(const std::string& line, int index) {
    std::size_t start = 0;
    for (int i = 0; i < index && start != std::string::npos; ++i) {
        start = line.find('\t', start);
        if (start != std::string::npos) ++start;
    }
    if (start == std::string::npos) return "";
    return line.substr(start, line.find('\t', start) - start);
}

// 300 lower-case hex digits.
inline std::string hexOf(const CharacterRecord& record) {
    std::string hex;
    for (unsigned char byte : record.bytes) {
        const char digits[] = "0123456789abcdef";
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}
