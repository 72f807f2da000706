// The entries of one save in the history, how each stands against what followed it, and what
// each changed, in the form's field names and shown values: what `history` prints and the
// windows' History… lists, in the same words. Nothing here allocates.
#pragma once

#include <cstddef>

#include "fields/form_fields.h"
#include "history/history_file.h"
#include "text/bounded_text.h"

struct CodePage;  // text/code_page.h

// The words of the History... dialog that every window and the page show.
constexpr const char* historyDialogTitle = "History";
constexpr const char* historyDialogHeading = "Saves of this file, newest first:";
constexpr const char* historyTakeButton = "Put in Form";
constexpr const char* historyCancelButton = "Cancel";
constexpr const char* historyEmptyText = "No save of this file is in the history.";
constexpr const char* historyNoFileText = "Open a saved game to see its history.";
// The arrow between a field's value before and after, in UTF-8.
constexpr const char* historyArrow = " \u2192 ";

// A hash of the save `save` for a table of saves: the same for any two that sameSaveIdentity
// (history/history_line.h) takes for one: caseBlindSaveHash on Windows, of the bytes elsewhere.
std::size_t saveHash(const char* save);

// A hash that two UTF-8 paths differing only in the case of their letters share, whichever
// upper-case table folds them, as long as it folds UTF-16 unit by unit, as Windows' does.
std::size_t caseBlindSaveHash(const char* save);

// Calls `visit` with every entry of the save `save` (a full path, or a page's file name),
// oldest first.
using SaveEntryVisit = bool (*)(void* context, const HistoryEntry& entry);
HistoryReading readSaveHistory(const FileAccess& files, const char* historyPath, const char* save,
                               SaveEntryVisit visit, void* context);

enum class EntryState {
    Holds,          // the save holds what this entry wrote
    Followed,       // the next save started from what this one wrote
    ReplacedSince,  // another program (the game) wrote the save after it
    NotMade,        // the save was left as it was: stopped before its write, or put back
    Interrupted,    // the save holds part of each record, byte by byte: its write stopped part-way
    Unknown,        // the save cannot be read
};

// How `entry` stands: against the next entry of the same save (its record before and the save's
// length then), or, for the `newest`, against the save as it is now (nullptr: it cannot be read).
EntryState entryState(const HistoryEntry& entry, const CharacterRecord* next,
                      std::uint64_t nextLength, bool newest);

// How the summaries show a name: converted from its code page to UTF-8 by `toUtf8`
// (text/code_page.h's codePageToUtf8), or kept as the record's bytes where none is given (the
// Windows window's controls take the system's code page).
struct NameShown {
    const CodePage* codePage;
    std::size_t (*toUtf8)(const CodePage& codePage, const char* bytes, std::size_t length,
                          char* utf8, std::size_t size);
};

// One field whose shown value differs between two records. A name's text is the record's bytes,
// in its code page.
struct ShownChange {
    int field;
    char before[64];
    char after[64];
};

// The fields that differ between `from` and `to`, in the form's order, into `changes` (room for
// FieldCount); returns how many. `otherBytes` tells whether bytes outside the fields differ too.
std::size_t changedFields(const CharacterRecord& from, const CharacterRecord& to,
                          ShownChange* changes, bool* otherBytes);

// "Hit Points 87 → 999, Exp. Level Level 7:  Gallant → Level 12:  Vanquisher": the changes from
// `from` to `to`, names shown as `names` says (nullptr: as the record's bytes), each pair joined
// by `arrow`.
void appendChanges(BoundedText& text, const CharacterRecord& from, const CharacterRecord& to,
                   const NameShown* names, const char* arrow);

// What an entry's state adds to its summary, "" for none: "replaced since by another program".
const char* entryStateWords(EntryState state);

// One entry as the lists show it: "@0  2026-12-13T07:45:34.123Z  command line  Hit Points 87 →
// 999", its state's words in brackets after.
void appendEntrySummary(BoundedText& text, int number, const HistoryEntry& entry, EntryState state,
                        const NameShown* names, const char* arrow);
