#include "cli/history_commands.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/platform_edge.h"
#include "editor/edit_session.h"
#include "fields/record_fields.h"
#include "values/utf8_text.h"

namespace {

// Entries of every save, in the history's order.
struct SavedEntry {
    std::size_t save;  // index into the saves named
    HistoryEntry entry;
};

struct AllEntries {
    std::vector<std::string> saves;
    std::vector<SavedEntry> entries;
};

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
                                 const std::vector<const HistoryEntry*>& entries) {
    std::vector<EntryState> states(entries.size());
    for (std::size_t i = 0; i + 1 < entries.size(); ++i)
        states[i] = entryState(*entries[i], &entries[i + 1]->before, entries[i + 1]->length, false);
    if (entries.empty()) return states;
    CharacterRecord record, onDisk;
    FileStamp stamp;
    bool readable = readRecordFile(access, save.c_str(), record, onDisk, stamp, FileUse::Read) ==
                    RecordFileError::None;
    states.back() = entryState(*entries.back(), readable ? &onDisk : nullptr,
                               readable ? stamp.length : 0, true);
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

// One save's entries, newest first.
void printSave(const FileAccess& access, const std::string& save,
               const std::vector<const HistoryEntry*>& entries, bool json,
               const CodePage& codePage) {
    std::vector<EntryState> states = statesOf(access, save, entries);
    const std::string shown = utf8FromPlatformPath(save);
    if (!json) std::cout << escapedForTerminal(shown) << "\n";
    for (std::size_t back = 0; back < entries.size(); ++back) {
        std::size_t i = entries.size() - 1 - back;
        const HistoryEntry& entry = *entries[i];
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
        std::cout << "  " << escapedForTerminal(text) << "\n";
        if (states[i] == EntryState::Interrupted || (back == 0 && states[i] == EntryState::NotMade))
            std::cout << "      to put back the record before it: orvandel-cli restore "
                      << escapedForTerminal(shellWord(shown)) << " @" << back << "\n";
    }
}

// Reports what reading skipped; nothing when it skipped nothing.
void reportSkipped(const HistoryReading& reading, const SaveHistory& history) {
    const std::string file = utf8FromPlatformPath(history.file);
    if (reading.unreadable > 0)
        reportError(file + ": " + std::to_string(reading.unreadable) +
                    (reading.unreadable == 1 ? " line is" : " lines are") +
                    " not a save's, and skipped");
    if (reading.tornLast)
        reportError(file +
                    ": the last line is cut short (a program stopped while noting a save), and "
                    "skipped");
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
    return utf8FromPlatformPath(text);
}

int runHistory(const FileAccess& access, const SaveHistory& history,
               const std::vector<std::string>& files, bool json, const CodePage& codePage) {
    if (history.file[0] == '\0') {
        reportError(historyUnreadable(history, RecordFileError::NotFound));
        return ExitFileFailed;
    }
    AllEntries all;
    std::vector<std::string> identities;
    for (const std::string& given : files) {
        std::string path;
        std::string reason;
        if (!platformPath(given, &path, &reason)) {
            reportError("Cannot read the history of " + given + ": " + reason + ".");
            return ExitFileFailed;
        }
        identities.push_back(saveIdentity(access, path));
    }
    HistoryReading reading = readHistory(
        access, history.file,
        [](void* context, const HistoryLine& line) {
            auto& all = *static_cast<AllEntries*>(context);
            std::size_t save = 0;
            while (save < all.saves.size() && all.saves[save] != line.save) ++save;
            if (save == all.saves.size()) all.saves.push_back(line.save);
            all.entries.push_back({save, line.entry});
            return true;
        },
        &all);
    if (reading.error != RecordFileError::None) {
        reportError(historyUnreadable(history, reading.error));
        return ExitFileFailed;
    }
    // The saves in the order asked for; with none named, the most recently saved first.
    std::vector<std::size_t> order;
    if (!files.empty()) {
        for (const std::string& identity : identities) {
            std::size_t save = 0;
            while (save < all.saves.size() && all.saves[save] != identity) ++save;
            order.push_back(save);  // all.saves.size(): none of its saves is in the history
        }
    } else {
        for (std::size_t i = all.entries.size(); i-- > 0;)
            if (std::find(order.begin(), order.end(), all.entries[i].save) == order.end())
                order.push_back(all.entries[i].save);
    }
    bool first = true;
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (!first && !json) std::cout << "\n";
        first = false;
        if (order[k] == all.saves.size()) {
            if (!json)
                std::cout << escapedForTerminal(utf8FromPlatformPath(identities[k]))
                          << "\n  no save of it is in the history\n";
            continue;
        }
        std::vector<const HistoryEntry*> entries;
        for (const SavedEntry& saved : all.entries)
            if (saved.save == order[k]) entries.push_back(&saved.entry);
        printSave(access, all.saves[order[k]], entries, json, codePage);
    }
    reportSkipped(reading, history);
    return ExitSuccess;
}
