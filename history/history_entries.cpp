#include "history/history_entries.h"

#include <cstring>

#include "fields/record_fields.h"
#include "fields/record_walks.h"
#include "record/unicode_path.h"

namespace {

struct SaveFilter {
    const char* save;
    SaveEntryVisit visit;
    void* context;
};

// A form of one field, which keeps what the load walk shows in it.
struct ShownField {
    char text[64];
    int selected;
};

const FormOperations shownFieldOperations = {
    [](FormField* field, const char* text) {
        auto* shown = reinterpret_cast<ShownField*>(field);
        std::size_t length = std::strlen(text);
        if (length >= sizeof shown->text) length = sizeof shown->text - 1;
        std::memcpy(shown->text, text, length);
        shown->text[length] = '\0';
    },
    [](FormField* field, char* text, std::size_t size) {
        const auto* shown = reinterpret_cast<ShownField*>(field);
        std::size_t length = std::strlen(shown->text);
        if (size > 0) {
            std::size_t copied = length < size ? length : size - 1;
            std::memcpy(text, shown->text, copied);
            text[copied] = '\0';
        }
        return length;
    },
    [](FormField* field, int index) { reinterpret_cast<ShownField*>(field)->selected = index; },
    [](FormField* field) { return reinterpret_cast<ShownField*>(field)->selected; },
};

// The field of `row` as the form shows it for `record`; a list value without an entry as its
// stored number.
void shownText(const CharacterRecord& record, const RecordField& row, char* text) {
    ShownField shown;  // set field by field: an initialiser would be a copy of data
    shown.text[0] = '\0';
    shown.selected = -1;
    CharacterForm form{&shownFieldOperations, {}};
    for (FormField*& field : form.fields) field = reinterpret_cast<FormField*>(&shown);
    showField(record, form, row);
    if (row.kind != FieldKind::Choice) {
        std::memcpy(text, shown.text, sizeof shown.text);
        return;
    }
    BoundedText words = startText(text, sizeof shown.text);
    if (shown.selected >= 0 && shown.selected < row.entryCount) {
        StringList entry = row.entries;
        for (int i = 0; i < shown.selected; ++i) entry = nextString(entry);
        appendText(words, entry);
    } else {
        appendNumber(words, readUnsigned(record, row.offset, 1));
        appendText(words, " (stored value, no entry)");
    }
}

void appendShown(BoundedText& text, const char* shown, bool isName, const NameShown* names) {
    if (!isName || !names) {
        appendText(text, shown);
        return;
    }
    char utf8[3 * 64 + 1];
    names->toUtf8(*names->codePage, shown, std::strlen(shown), utf8, sizeof utf8);
    appendText(text, utf8);
}

}  // namespace

std::size_t saveHash(const char* save) {
#ifdef _WIN32
    return caseBlindSaveHash(save);
#else
    // FNV-1a, 64 bits, over the bytes.
    std::uint64_t hash = 14695981039346656037ull;
    for (const char* at = save; *at; ++at)
        hash = (hash ^ static_cast<unsigned char>(*at)) * 1099511628211ull;
    return static_cast<std::size_t>(hash);
#endif
}

std::size_t caseBlindSaveHash(const char* save) {
    // FNV-1a, 64 bits, over one value for each character: an ASCII character's, A-Z as a-z, and
    // 0x80 for the rest. Folding maps a character to one, or a pair of surrogates to itself, so
    // two paths that differ only in case have as many characters, in the same places.
    std::uint64_t hash = 14695981039346656037ull;
    for (Utf8Character c; *save; save += c.length) {
        c = decodeUtf8(save);
        std::uint32_t value = c.point < 0x80 ? c.point : 0x80;
        if (value >= 'A' && value <= 'Z') value += 'a' - 'A';
        // Beyond ASCII, dotless i and long s fold to I and S.
        if (value == 'i' || value == 's') value = 0x80;
        hash = (hash ^ value) * 1099511628211ull;
    }
    return static_cast<std::size_t>(hash);
}

HistoryReading readSaveHistory(const FileAccess& files, const char* historyPath, const char* save,
                               SaveEntryVisit visit, void* context) {
    SaveFilter filter{save, visit, context};
    return readHistory(
        files, historyPath,
        [](void* context, const HistoryLine& line) {
            auto& filter = *static_cast<SaveFilter*>(context);
            return !sameSaveIdentity(line.save, filter.save) ||
                   filter.visit(filter.context, line.entry);
        },
        &filter);
}

EntryState entryState(const HistoryEntry& entry, const CharacterRecord* next,
                      std::uint64_t nextLength, bool newest) {
    if (!next) return EntryState::Unknown;
    if (nextLength != entry.length) return EntryState::ReplacedSince;
    if (sameRecord(*next, entry.after)) return newest ? EntryState::Holds : EntryState::Followed;
    if (sameRecord(*next, entry.before)) return EntryState::NotMade;
    for (std::size_t i = 0; i < layout::recordSize; ++i) {
        unsigned char byte = next->bytes[i];
        if (byte != entry.before.bytes[i] && byte != entry.after.bytes[i])
            return EntryState::ReplacedSince;
    }
    // Every byte is one record's or the other's, and the whole is neither: a write that stopped.
    return EntryState::Interrupted;
}

std::size_t changedFields(const CharacterRecord& from, const CharacterRecord& to,
                          ShownChange* changes, bool* otherBytes) {
    std::size_t count = 0;
    // The bytes that the form's fields are kept in, their saved copies included.
    bool inFields[layout::recordSize] = {};
    for (const RecordField& row : recordFields)
        for (std::size_t i = row.offset; i < row.offset + row.width; ++i) inFields[i] = true;
    for (int id = 0; id < FieldCount; ++id) {
        const RecordField& row = recordField(id);
        ShownChange& change = changes[count];
        shownText(from, row, change.before);
        shownText(to, row, change.after);
        if (std::strcmp(change.before, change.after) != 0) {
            change.field = id;
            ++count;
        }
    }
    *otherBytes = false;
    for (std::size_t i = 0; i < layout::recordSize; ++i)
        if (!inFields[i] && from.bytes[i] != to.bytes[i]) *otherBytes = true;
    return count;
}

void appendChanges(BoundedText& text, const CharacterRecord& from, const CharacterRecord& to,
                   const NameShown* names, const char* arrow) {
    ShownChange changes[FieldCount];
    bool otherBytes = false;
    std::size_t count = changedFields(from, to, changes, &otherBytes);
    for (std::size_t i = 0; i < count; ++i) {
        const RecordField& row = recordField(changes[i].field);
        if (i > 0) appendText(text, ", ");
        appendText(text, row.label);
        appendText(text, " ");
        appendShown(text, changes[i].before, row.kind == FieldKind::Name, names);
        appendText(text, arrow);
        appendShown(text, changes[i].after, row.kind == FieldKind::Name, names);
    }
    if (otherBytes)
        appendText(text, count > 0 ? ", bytes outside the form" : "bytes outside the form");
    if (count == 0 && !otherBytes) appendText(text, "no change");
}

const char* entryStateWords(EntryState state) {
    switch (state) {
        case EntryState::Holds:
        case EntryState::Followed:
            return "";
        case EntryState::ReplacedSince:
            return "replaced since by another program";
        case EntryState::NotMade:
            return "not made: the save holds the record before it";
        case EntryState::Interrupted:
            return "interrupted part-way: the save holds part of each record";
        case EntryState::Unknown:
            return "the save cannot be read";
    }
    return "";
}

void appendEntrySummary(BoundedText& text, int number, const HistoryEntry& entry, EntryState state,
                        const NameShown* names, const char* arrow) {
    appendText(text, "@");
    appendNumber(text, static_cast<std::uint64_t>(number));
    appendText(text, "  ");
    appendText(text, entry.time);
    appendText(text, "  ");
    appendText(text, historyProgramWords(entry.program));
    appendText(text, "  ");
    appendChanges(text, entry.before, entry.after, names, arrow);
    const char* words = entryStateWords(state);
    if (*words) {
        appendText(text, "  [");
        appendText(text, words);
        appendText(text, "]");
    }
}
