// One line of the history of saves: when a save was made, by which program, of which file, and
// the record it replaced and the one it wrote. Lines are plain text, a field per tab, so that
// grep, cut and awk read them:
//
//   TIME<TAB>PROGRAM<TAB>SAVE<TAB>LENGTH<TAB>BEFORE<TAB>AFTER
//
// TIME in UTC to the millisecond (2026-12-13T07:45:34.123Z); PROGRAM cli, window or page; SAVE the
// save's full path in UTF-8 (the page: its file's name), each byte below 0x20, 0x7F and '%'
// written as '%' and two upper-case hex digits; LENGTH the save's length in bytes; BEFORE and AFTER
// the 150-byte records, 300 lower-case hex digits each. Nothing here allocates.
#pragma once

#include <cstddef>
#include <cstdint>

#include "record/character_record.h"

enum class HistoryProgram { CommandLine, Window, Page };

// The time as a line writes it, 2026-12-13T07:45:34.123Z, with its NUL: 25 bytes.
constexpr std::size_t historyTimeSize = 25;

// One save, as its line tells it.
struct HistoryEntry {
    char time[historyTimeSize];  // UTC, as the line writes it
    HistoryProgram program;
    std::uint64_t length;  // of the save
    CharacterRecord before, after;
};

struct HistoryLine {
    HistoryEntry entry;
    char save[savePathSize];  // UTF-8, as the programs spell paths
};

// The longest line, its newline included: a save's path, every byte of it escaped.
constexpr std::size_t historyLineSize = 24 + 1 + 6 + 1 + 3 * savePathSize + 1 + 20 + 1 +
                                        2 * layout::recordSize + 1 + 2 * layout::recordSize + 1;

// Whether two saves' identities, as lines name them (fullPath), name one file, by the rules of the
// platform's file system: letters in either case on Windows, as NTFS takes them (ordinal, unit by
// unit in UTF-16), so that a line written before identities took the file's own case still
// matches; byte for byte elsewhere, and in a page.
bool sameSaveIdentity(const char* a, const char* b);

// How a line names its program, and how a person would.
const char* historyProgramName(HistoryProgram program);
const char* historyProgramWords(HistoryProgram program);

// Writes `line` with its newline into `text` and returns its length; 0 when it does not fit.
std::size_t formatHistoryLine(const HistoryLine& line, char* text, std::size_t size);

// Reads one line (without its newline) into `line`; false when it is not a whole, well-formed
// line of the history.
bool parseHistoryLine(const char* text, std::size_t length, HistoryLine* line);

// A record as a line writes it, 300 lower-case hex digits and a NUL.
constexpr std::size_t recordHexSize = 2 * layout::recordSize + 1;
void formatRecordHex(const CharacterRecord& record, char* text);

// Writes `milliseconds` since 1970 as a line's time, with its NUL, into `text` (historyTimeSize).
void formatHistoryTime(std::int64_t milliseconds, char* text);

// The instant that `text` (`length` bytes) names, in milliseconds since 1970: a line's time
// (2026-12-13T07:45:34.123Z), or a local time with its offset from UTC as history lists it
// (2026-12-13T08:45:34.123+01:00; -03:30 west of Greenwich). False for anything else.
bool parseHistoryInstant(const char* text, std::size_t length, std::int64_t* milliseconds);
