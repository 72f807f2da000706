#include "history/history_line.h"

#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

#include "record/unicode_path.h"

namespace {

const char hexDigits[] = "0123456789abcdef";

struct Writer {
    char* at;
    char* end;
    bool fits;
};

void put(Writer& to, char c) {
    if (to.at < to.end)
        *to.at++ = c;
    else
        to.fits = false;
}

void putText(Writer& to, const char* text) {
    while (*text) put(to, *text++);
}

void putNumber(Writer& to, std::uint64_t value, int width = 1) {
    char digits[20];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 || count < width);
    while (count > 0) put(to, digits[--count]);
}

void putRecord(Writer& to, const CharacterRecord& record) {
    char hex[recordHexSize];
    formatRecordHex(record, hex);
    putText(to, hex);
}

// The path, its control bytes and '%' escaped, so that it holds no tab or newline.
void putSave(Writer& to, const char* save) {
    for (; *save; ++save) {
        auto byte = static_cast<unsigned char>(*save);
        if (byte < 0x20 || byte == 0x7F || byte == '%') {
            put(to, '%');
            put(to, "0123456789ABCDEF"[byte >> 4]);
            put(to, "0123456789ABCDEF"[byte & 15]);
        } else {
            put(to, *save);
        }
    }
}

bool leapYear(unsigned year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

struct Reader {
    const char* at;
    const char* end;
};

// The next field up to a tab (or the end, for the last).
bool field(Reader& from, const char** start, std::size_t* length, bool last = false) {
    const char* tab = from.at;
    while (tab < from.end && *tab != '\t') ++tab;
    if (last ? tab != from.end : tab == from.end) return false;
    *start = from.at;
    *length = static_cast<std::size_t>(tab - from.at);
    from.at = last ? tab : tab + 1;
    return true;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool parseNumber(const char* text, std::size_t length, std::uint64_t* value) {
    if (length == 0 || length > 19) return false;
    *value = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        *value = *value * 10 + static_cast<std::uint64_t>(text[i] - '0');
    }
    return true;
}

bool parseRecord(const char* text, std::size_t length, CharacterRecord* record) {
    if (length != 2 * layout::recordSize) return false;
    for (std::size_t i = 0; i < layout::recordSize; ++i) {
        int high = hexValue(text[2 * i]), low = hexValue(text[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        record->bytes[i] = static_cast<unsigned char>(high * 16 + low);
    }
    return true;
}

bool parseSave(const char* text, std::size_t length, char* save) {
    std::size_t out = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (out + 1 >= savePathSize) return false;
        char c = text[i];
        if (c == '%') {
            if (i + 2 >= length) return false;
            int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
            if (high < 0 || low < 0) return false;
            c = static_cast<char>(high * 16 + low);
            i += 2;
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return false;
        }
        if (c == '\0') return false;
        save[out++] = c;
    }
    save[out] = '\0';
#ifdef _WIN32
    // Lines written before paths were UTF-8 hold them in the ANSI code page: a path that is not
    // UTF-8 is read in it. One that it cannot read either is kept as its bytes.
    if (!isUtf8(save)) {
        wchar_t wide[savePathSize];
        char utf8[savePathSize];
        if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, save, -1, wide, savePathSize) > 0 &&
            utf8FromUtf16(wide, utf8, sizeof utf8, &out) == UnicodeText::Converted)
            std::memcpy(save, utf8, out + 1);
    }
#endif
    return out > 0;
}

// 2026-12-13T07:45:34.123Z: its shape, and each part within its range.
bool parseTime(const char* text, std::size_t length, char* time) {
    static const char shape[] = "dddd-dd-ddTdd:dd:dd.dddZ";
    if (length != sizeof shape - 1) return false;
    for (std::size_t i = 0; i < length; ++i)
        if (shape[i] == 'd' ? text[i] < '0' || text[i] > '9' : text[i] != shape[i]) return false;
    auto number = [&](std::size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); };
    int month = number(5), day = number(8);
    if (month < 1 || month > 12 || day < 1 || day > 31 || number(11) > 23 || number(14) > 59 ||
        number(17) > 60)
        return false;
    std::memcpy(time, text, length);
    time[length] = '\0';
    return true;
}

}  // namespace

void formatRecordHex(const CharacterRecord& record, char* text) {
    for (unsigned char byte : record.bytes) {
        *text++ = hexDigits[byte >> 4];
        *text++ = hexDigits[byte & 15];
    }
    *text = '\0';
}

const char* historyProgramName(HistoryProgram program) {
    switch (program) {
        case HistoryProgram::CommandLine:
            return "cli";
        case HistoryProgram::Window:
            return "window";
        case HistoryProgram::Page:
            return "page";
    }
    return "";
}

const char* historyProgramWords(HistoryProgram program) {
    switch (program) {
        case HistoryProgram::CommandLine:
            return "command line";
        case HistoryProgram::Window:
            return "window";
        case HistoryProgram::Page:
            return "page";
    }
    return "";
}

void formatHistoryTime(std::int64_t milliseconds, char* text) {
    // Counted out year by year and month by month: a few hundred steps at most, and small code
    // (the Windows program holds this too).
    auto time = static_cast<std::uint64_t>(milliseconds > 0 ? milliseconds : 0);
    std::uint64_t days = time / 86400000, ofDay = time % 86400000;
    unsigned year = 1970;
    for (unsigned length; days >= (length = leapYear(year) ? 366 : 365); ++year) days -= length;
    static const unsigned char monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    unsigned month = 0;
    for (unsigned length;
         days >= (length = monthDays[month] + (month == 1 && leapYear(year) ? 1 : 0)); ++month)
        days -= length;
    const std::uint64_t parts[] = {year % 10000,    month + 1u,         days + 1,
                                   ofDay / 3600000, ofDay / 60000 % 60, ofDay / 1000 % 60,
                                   ofDay % 1000};
    static const char widths[] = {4, 2, 2, 2, 2, 2, 3};
    static const char after[] = "--T::.Z";
    Writer to{text, text + historyTimeSize - 1, true};
    for (int i = 0; i < 7; ++i) {
        putNumber(to, parts[i], widths[i]);
        put(to, after[i]);
    }
    *to.at = '\0';
}

bool parseHistoryInstant(const char* text, std::size_t length, std::int64_t* milliseconds) {
    // The date and time as a line writes them, then Z or the offset: +hh:mm or -hh:mm.
    static const char shape[] = "dddd-dd-ddTdd:dd:dd.ddd";
    constexpr std::size_t stamp = sizeof shape - 1;
    if (length != stamp + 1 && length != stamp + 6) return false;
    auto digit = [&](std::size_t at) { return text[at] >= '0' && text[at] <= '9'; };
    for (std::size_t i = 0; i < stamp; ++i)
        if (shape[i] == 'd' ? !digit(i) : text[i] != shape[i]) return false;
    auto number = [&](std::size_t at, int digits) {
        int value = 0;
        for (int i = 0; i < digits; ++i) value = value * 10 + (text[at + i] - '0');
        return value;
    };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2), hour = number(11, 2),
              minute = number(14, 2), second = number(17, 2);
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return false;
    int offset = 0;  // minutes east of Greenwich
    const char* zone = text + stamp;
    if (length == stamp + 1) {
        if (zone[0] != 'Z') return false;
    } else {
        if ((zone[0] != '+' && zone[0] != '-') || zone[3] != ':' || !digit(stamp + 1) ||
            !digit(stamp + 2) || !digit(stamp + 4) || !digit(stamp + 5))
            return false;
        const int hours = number(stamp + 1, 2), minutes = number(stamp + 4, 2);
        if (hours > 23 || minutes > 59) return false;
        offset = (zone[0] == '-' ? -1 : 1) * (hours * 60 + minutes);
    }
    // Days since 1970 in the Gregorian calendar, counted in eras of 400 years from March of the
    // year 0 (Howard Hinnant's days_from_civil).
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const std::int64_t days = static_cast<std::int64_t>(era) * 146097 + dayOfEra - 719468;
    *milliseconds =
        ((days * 24 + hour) * 60 + minute - offset) * 60000 + second * 1000 + number(20, 3);
    return true;
}

std::size_t formatHistoryLine(const HistoryLine& line, char* text, std::size_t size) {
    Writer to{text, text + size, true};
    putText(to, line.entry.time);
    put(to, '\t');
    putText(to, historyProgramName(line.entry.program));
    put(to, '\t');
    putSave(to, line.save);
    put(to, '\t');
    putNumber(to, line.entry.length);
    put(to, '\t');
    putRecord(to, line.entry.before);
    put(to, '\t');
    putRecord(to, line.entry.after);
    put(to, '\n');
    return to.fits ? static_cast<std::size_t>(to.at - text) : 0;
}

bool parseHistoryLine(const char* text, std::size_t length, HistoryLine* line) {
    Reader from{text, text + length};
    const char* start;
    std::size_t size;
    if (!field(from, &start, &size) || !parseTime(start, size, line->entry.time)) return false;
    if (!field(from, &start, &size)) return false;
    bool known = false;
    const HistoryProgram programs[] = {HistoryProgram::CommandLine, HistoryProgram::Window,
                                       HistoryProgram::Page};
    for (HistoryProgram program : programs) {
        const char* name = historyProgramName(program);
        if (std::strlen(name) == size && std::memcmp(name, start, size) == 0) {
            line->entry.program = program;
            known = true;
        }
    }
    if (!known) return false;
    return field(from, &start, &size) && parseSave(start, size, line->save) &&
           field(from, &start, &size) && parseNumber(start, size, &line->entry.length) &&
           field(from, &start, &size) && parseRecord(start, size, &line->entry.before) &&
           field(from, &start, &size, true) && parseRecord(start, size, &line->entry.after);
}

bool sameSaveIdentity(const char* a, const char* b) {
#ifdef _WIN32
    // NTFS folds case by the system's upper-case table, which CompareStringOrdinal uses, on
    // UTF-16 units. A path that is not UTF-8 is compared byte for byte, ASCII letters folded.
    wchar_t x[savePathSize], y[savePathSize];
    std::size_t xLength = 0, yLength = 0;
    if (utf16FromUtf8(a, x, savePathSize, &xLength) == UnicodeText::Converted &&
        utf16FromUtf8(b, y, savePathSize, &yLength) == UnicodeText::Converted)
        return CompareStringOrdinal(x, static_cast<int>(xLength), y, static_cast<int>(yLength),
                                    TRUE) == CSTR_EQUAL;
    for (;; ++a, ++b) {
        unsigned char p = static_cast<unsigned char>(*a), q = static_cast<unsigned char>(*b);
        if (p >= 'A' && p <= 'Z') p = static_cast<unsigned char>(p - 'A' + 'a');
        if (q >= 'A' && q <= 'Z') q = static_cast<unsigned char>(q - 'A' + 'a');
        if (p != q) return false;
        if (p == '\0') return true;
    }
#else
    return std::strcmp(a, b) == 0;
#endif
}
