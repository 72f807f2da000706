#include "cli/history_commands.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "cli/commands.h"
#include "cli/platform_edge.h"
#include "editor/edit_session.h"
#include "fields/record_fields.h"
#include "values/utf8_text.h"

namespace {

// Saves as the history's lines name them, in a table: found as sameSaveIdentity finds them.
struct SaveNameHash {
    std::size_t operator()(const std::string& save) const { return saveHash(save.c_str()); }
};
struct SameSaveName {
    bool operator()(const std::string& a, const std::string& b) const {
        return sameSaveIdentity(a.c_str(), b.c_str());
    }
};

constexpr std::size_t none = static_cast<std::size_t>(-1);

// An entry kept, and the next (newer) entry of its save.
struct ChainedEntry {
    HistoryEntry entry;
    std::size_t next;  // in Listing::entries; `none` for its save's newest
};

// A save asked about, or found in the history: its entries are a chain in Listing::entries.
struct SaveEntries {
    std::string save;  // as the history names it (a FILE asked for: its identity)
    std::size_t oldest = none, newest = none;
};

// What a listing keeps while the history's lines go by: the entries of the saves asked for (of
// every save, when `everySave`), each save found through the table in a step, however many saves
// there are. The entries are kept in the history's order, each allocated once: no copy of them
// all as they grow.
struct Listing {
    std::unordered_map<std::string, std::size_t, SaveNameHash, SameSaveName> places;  // in `saves`
    std::vector<SaveEntries> saves;
    std::deque<ChainedEntry> entries;
    bool everySave = false;

    // The place of `save` in `saves`, added when it is not there yet.
    std::size_t placeOf(const std::string& save) {
        auto found = places.emplace(save, saves.size());
        if (found.second) saves.push_back({save});
        return found.first->second;
    }

    // The entries of the save at `place`, oldest first, into `own`.
    void entriesOf(std::size_t place, std::vector<HistoryEntry>& own) const {
        own.clear();
        for (std::size_t at = saves[place].oldest; at != none; at = entries[at].next)
            own.push_back(entries[at].entry);
    }
};

bool keepEntry(void* context, const HistoryLine& line) {
    auto& listing = *static_cast<Listing*>(context);
    std::size_t place;
    if (listing.everySave) {
        place = listing.placeOf(line.save);
    } else {
        auto found = listing.places.find(line.save);
        if (found == listing.places.end()) return true;
        place = found->second;
    }
    SaveEntries& save = listing.saves[place];
    std::size_t kept = listing.entries.size();
    listing.entries.push_back({line.entry, none});
    (save.newest == none ? save.oldest : listing.entries[save.newest].next) = kept;
    save.newest = kept;
    return true;
}

const char* stateName(EntryState state) {
    switch (state) {
        case EntryState::Holds:
            return "holds";
        case EntryState::Followed:
            return "followed";
        case EntryState::ReplacedSince:
            return "replaced-since";
        case EntryState::NotMade:
            return "not-made";
        case EntryState::Interrupted:
            return "interrupted";
        case EntryState::Unknown:
            return "unknown";
    }
    return "";
}

std::string hex(const CharacterRecord& record) {
    char text[recordHexSize];
    formatRecordHex(record, text);
    return text;
}

// A path as a shell takes it back: quoted unless it holds only characters that need none.
std::string shellWord(const std::string& path) {
    bool plain = !path.empty();
    for (char c : path)
        plain =
            plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      std::string("/._-+:\\").find(c) != std::string::npos);
    if (plain) return path;
#ifdef _WIN32
    return "\"" + path + "\"";
#else
    std::string quoted = "'";
    for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
#endif
}

// The states of a save's entries, oldest first: each against the next, the newest against the
// save as it is now.
std::vector<EntryState> statesOf(const FileAccess& access, const std::string& save,
                                 const std::vector<HistoryEntry>& entries) {
    std::vector<EntryState> states(entries.size());
    for (std::size_t i = 0; i + 1 < entries.size(); ++i)
        states[i] = entryState(entries[i], &entries[i + 1].before, entries[i + 1].length, false);
    if (entries.empty()) return states;
    CharacterRecord record, onDisk;
    FileStamp stamp;
    bool readable = readRecordFile(access, save.c_str(), record, onDisk, stamp, FileUse::Read) ==
                    RecordFileError::None;
    states.back() =
        entryState(entries.back(), readable ? &onDisk : nullptr, readable ? stamp.length : 0, true);
    return states;
}

nlohmann::ordered_json changesJson(const CharacterRecord& from, const CharacterRecord& to,
                                   const CodePage& codePage) {
    ShownChange changes[FieldCount];
    bool otherBytes = false;
    std::size_t count = changedFields(from, to, changes, &otherBytes);
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < count; ++i) {
        const RecordField& row = recordField(changes[i].field);
        bool name = row.kind == FieldKind::Name;
        list.push_back({{"field", row.cliName},
                        {"label", row.label},
                        {"before", name ? utf8FromCodePage(codePage, changes[i].before)
                                        : std::string(changes[i].before)},
                        {"after", name ? utf8FromCodePage(codePage, changes[i].after)
                                       : std::string(changes[i].after)}});
    }
    return list;
}

// Whether no other of a save's entries has the time `time`, so that restore --at takes it.
bool timeNamesOneEntry(const std::vector<HistoryEntry>& entries, const char* time) {
    return std::count_if(entries.begin(), entries.end(), [&](const HistoryEntry& entry) {
               return sameEntryTime(time, entry.time);
           }) == 1;
}

// One save's entries, newest first.
void printSave(const FileAccess& access, const std::string& save,
               const std::vector<HistoryEntry>& entries, bool json, const CodePage& codePage) {
    std::vector<EntryState> states = statesOf(access, save, entries);
    const std::string& shown = save;
    if (!json) std::cout << escapedForTerminal(shown) << "\n";
    for (std::size_t back = 0; back < entries.size(); ++back) {
        std::size_t i = entries.size() - 1 - back;
        const HistoryEntry& entry = entries[i];
        if (json) {
            nlohmann::ordered_json document = {
                {"save", shown},
                {"entry", back},
                {"time", entry.time},
                {"program", historyProgramName(entry.program)},
                {"length", entry.length},
                {"state", stateName(states[i])},
                {"changes", changesJson(entry.before, entry.after, codePage)},
                {"before", hex(entry.before)},
                {"after", hex(entry.after)}};
            std::cout << document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                      << "\n";
            continue;
        }
        char text[4096];
        BoundedText line = startText(text, sizeof text);
        const NameShown names{&codePage, codePageToUtf8};
        appendEntrySummary(line, static_cast<int>(back), entry, states[i], &names, historyArrow);
        // The summary names the time as the line holds it, in UTC; here it is local.
        std::string summary = text;
        const std::string time = localEntryTime(entry.time);
        std::size_t at = summary.find(entry.time);
        if (at != std::string::npos) summary.replace(at, std::strlen(entry.time), time);
        std::cout << "  " << escapedForTerminal(summary) << "\n";
        // An entry not made left the save holding the record before it: nothing to put back.
        if (states[i] != EntryState::Interrupted) continue;
        std::cout << "      to put back the record before it: orvandel-cli restore ";
        if (timeNamesOneEntry(entries, entry.time))
            std::cout << "--at " << time << " " << escapedForTerminal(shellWord(shown));
        else
            std::cout << escapedForTerminal(shellWord(shown)) << " @" << back;
        std::cout << "\n";
    }
}

}  // namespace

std::string saveIdentity(const FileAccess& access, const std::string& path) {
    char full[savePathSize];
    if (access.fullPath(path.c_str(), full, sizeof full)) return full;
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

std::vector<HistoryEntry> entriesOfSave(const FileAccess& access, const SaveHistory& history,
                                        const std::string& identity, HistoryReading* reading) {
    std::vector<HistoryEntry> entries;
    *reading = readSaveHistory(
        access, history.file, identity.c_str(),
        [](void* context, const HistoryEntry& entry) {
            static_cast<std::vector<HistoryEntry>*>(context)->push_back(entry);
            return true;
        },
        &entries);
    return entries;
}

std::size_t newestMadeEntry(const std::vector<HistoryEntry>& entries, const CharacterRecord& now,
                            std::uint64_t length) {
    const CharacterRecord* next = &now;
    std::uint64_t nextLength = length;
    for (std::size_t i = entries.size(); i-- > 0;) {
        if (entryState(entries[i], next, nextLength, i + 1 == entries.size()) !=
            EntryState::NotMade)
            return i;
        next = &entries[i].before;
        nextLength = entries[i].length;
    }
    return entries.size();
}

bool looksLikeEntryTime(const std::string& text) {
    std::int64_t milliseconds;
    return parseHistoryInstant(text.data(), text.size(), &milliseconds);
}

bool sameEntryTime(const std::string& given, const char* time) {
    std::int64_t a, b;
    if (!parseHistoryInstant(given.data(), given.size(), &a) ||
        !parseHistoryInstant(time, std::strlen(time), &b))
        return given == time;
    return a == b;
}

std::string localEntryTime(const char* time) {
    std::int64_t milliseconds;
    if (!parseHistoryInstant(time, std::strlen(time), &milliseconds)) return time;
    const std::int64_t seconds =
        milliseconds >= 0 ? milliseconds / 1000 : -((999 - milliseconds) / 1000);
    long long offset = 0;
    // An offset of seconds (local mean time, before time zones) would not be told exactly.
    if (!localOffsetAt(seconds, &offset) || offset % 60 != 0 || offset <= -86400 || offset >= 86400)
        return time;
    // A line's time is written from 1970 to the year 9999.
    const std::int64_t local = milliseconds + offset * 1000;
    if (local < 0 || local >= 253402300800000) return time;
    char text[historyTimeSize];
    formatHistoryTime(local, text);
    const long long minutes = (offset < 0 ? -offset : offset) / 60;
    char zone[8];
    std::snprintf(zone, sizeof zone, "%c%02d:%02d", offset < 0 ? '-' : '+',
                  static_cast<int>(minutes / 60), static_cast<int>(minutes % 60));
    return std::string(text, historyTimeSize - 2) + zone;
}

void reportUnreadableLines(const SaveHistory& history, const HistoryReading& reading) {
    if (reading.unreadable == 0) return;
    char text[256];
    BoundedText words = startText(text, sizeof text);
    appendUnreadableLines(words, reading);
    reportError(history.file + std::string(": ") + text + " (skipped)");
}

std::string changesText(const CharacterRecord& from, const CharacterRecord& to,
                        const CodePage& codePage) {
    char text[4096];
    BoundedText words = startText(text, sizeof text);
    const NameShown names{&codePage, codePageToUtf8};
    appendChanges(words, from, to, &names, historyArrow);
    return escapedForTerminal(text);
}

std::string historyUnreadable(const SaveHistory& history, RecordFileError error) {
    char text[messageTextSize];
    describeHistoryUnreadable(history, error, text, sizeof text);
    return text;
}

int runHistory(const FileAccess& access, const SaveHistory& history,
               const std::vector<std::string>& files, bool json, const CodePage& codePage) {
    if (history.file[0] == '\0') {
        reportError(historyUnreadable(history, RecordFileError::NotFound));
        return ExitFileFailed;
    }
    Listing listing;
    listing.everySave = files.empty();
    std::vector<std::size_t> order;  // places in listing.saves, in the order to print them
    for (const std::string& given : files) {
        order.push_back(listing.placeOf(saveIdentity(access, given)));
    }
    HistoryReading reading = readHistory(access, history.file, keepEntry, &listing);
    if (reading.error != RecordFileError::None) {
        reportError(historyUnreadable(history, reading.error));
        return ExitFileFailed;
    }
    // With none named, the most recently saved first: every entry is kept, in the history's
    // order, so the save of the newest line has the newest entry.
    if (listing.everySave) {
        order.resize(listing.saves.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return listing.saves[a].newest > listing.saves[b].newest;
        });
    }
    bool first = true;
    std::vector<HistoryEntry> entries;  // of one save at a time
    for (std::size_t place : order) {
        if (!first && !json) std::cout << "\n";
        first = false;
        listing.entriesOf(place, entries);
        if (entries.empty()) {
            if (!json)
                std::cout << escapedForTerminal(listing.saves[place].save)
                          << "\n  no save of it is in the history\n";
            continue;
        }
        printSave(access, listing.saves[place].save, entries, json, codePage);
    }
    reportUnreadableLines(history, reading);
    return ExitSuccess;
}
