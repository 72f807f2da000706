/*
 * Checks values given for the record's fields by name, turns them into FieldChange descriptions,
 * and applies or reads them back through the form's field operations. parseAssignment splits
 * NAME=VALUE and finds the row with findFieldNamed. parseFieldValue then checks the value by the
 * field's kind: a name is converted to the code page and measured, a number is bounded by
 * maximumOf, and a list value goes through parseChoice. Each refusal is a ValueError, worded later
 * by describeValueError. applyChange and shownValue mirror each other: a list byte with no entry
 * goes into the record, and its list is left with no selection.
 */
#include "values/field_values.h"

#include <cctype>
#include <cstring>

#include "fields/decimal.h"
#include "values/quoted_excerpt.h"
#include "values/suggestion.h"
#include "values/utf8_text.h"

namespace {

// The same text in any case, a run of spaces in one matching any run of spaces in the other.
bool sameIgnoringCase(const std::string& a, const char* b) {
    // Both strings advance together, and a matched space skips the rest of its run on each side.
    // So "level 10:  hero" matches "Level 10: Hero".
    std::size_t i = 0;
    for (; i < a.size() && *b != '\0'; ++i, ++b) {
        if (a[i] == ' ' && *b == ' ') {
            while (i + 1 < a.size() && a[i + 1] == ' ') ++i;
            while (b[1] == ' ') ++b;
        } else if (std::tolower(static_cast<unsigned char>(a[i])) !=
                   std::tolower(static_cast<unsigned char>(*b))) {
            return false;
        }
    }
    // Both strings must be used up, so a prefix of the other string does not match.
    return i == a.size() && *b == '\0';
}

// Digits only, no sign, at most `maximum`. Leading zeros are allowed, as the form reads them.
bool parseUnsigned(const std::string& text, std::uint32_t maximum, std::uint32_t* value) {
    if (text.empty()) return false;
    std::uint64_t result = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        result = result * 10 + static_cast<unsigned>(c - '0');
        // The check runs after every digit, so the result stays at most 0xFFFFFFFF before the next
        // multiply and the 64-bit sum cannot overflow. With a maximum of 255, "256" is refused at
        // its third digit, while "0007" gives 7.
        if (result > maximum) return false;
    }
    *value = static_cast<std::uint32_t>(result);
    return true;
}

// The level's entries are known by their titles alone too.
bool takesTitles(const RecordField& field) {
    return field.list == ListKind::Level;
}

std::string listOfEntries(const RecordField& field) {
    std::string names;
    StringList entry = field.entries;
    for (int i = 0; i < field.entryCount; ++i, entry = nextString(entry)) {
        if (i > 0) names += ", ";
        names += takesTitles(field) ? levelTitle(entry) : entry;
    }
    return names;
}

const char* kindNoun(const RecordField& field) {
    switch (field.list) {
        case ListKind::Level:
            return "level";
        case ListKind::WeaponRank:
            return "weapon rank";
        case ListKind::MagicRank:
            return "magic rank";
        case ListKind::None:
            break;
    }
    return "list entry";
}

bool refuse(ValueError* error, ValueRefusal refusal, const RecordField* field,
            const std::string& given) {
    *error = ValueError{refusal, field, given, ""};
    return false;
}

bool parseChoice(const RecordField& field, const std::string& value, FieldChange* change,
                 ValueError* error) {
    std::uint32_t number = 0;
    int index = -1;
    // Only 1 to entryCount is read as a position. "0", a number past the list, and any other text
    // fall through to matching the entries' text.
    if (parseUnsigned(value, static_cast<std::uint32_t>(field.entryCount), &number) &&
        number >= 1) {
        index = static_cast<int>(number) - 1;  // the list's own numbering counts from 1
    } else {
        StringList entry = field.entries;
        // The loop stops at the first entry that matches, so the earlier of two equal entries
        // wins.
        for (int i = 0; i < field.entryCount && index < 0; ++i, entry = nextString(entry)) {
            if (sameIgnoringCase(value, entry) ||
                (takesTitles(field) && sameIgnoringCase(value, levelTitle(entry))))
                index = i;
        }
    }
    if (index < 0) return refuse(error, ValueRefusal::NotAnEntry, &field, value);
    change->kind = ChangeKind::Entry;
    change->value = static_cast<std::uint32_t>(index);
    return true;
}

}  // namespace

const RecordField* findFieldNamed(const std::string& name) {
    // Only the rows that show a field are named; a saved copy has no name.
    for (const RecordField& field : recordFields)
        if (field.cliName && std::strlen(field.cliName) == name.size() &&
            sameIgnoringCase(name, field.cliName))
            return &field;
    return nullptr;
}

std::string describeValueError(const ValueError& error) {
    const std::string quoted = quotedExcerpt(error.given);
    const std::string field = error.field ? std::string(error.field->cliName) + ": " : "";
    switch (error.refusal) {
        case ValueRefusal::NotAnAssignment:
            return quoted + " is not NAME=VALUE";
        case ValueRefusal::UnknownField: {
            std::vector<std::string> names;
            for (int id = 0; id < FieldCount; ++id) names.push_back(recordField(id).cliName);
            std::string suggestion = didYouMean(error.given, names, "\"");
            return "unknown field " + quoted +
                   (suggestion.empty() ? "; see --help for the field names" : suggestion);
        }
        case ValueRefusal::NulInName:
            return field + "a name cannot hold a NUL character";
        case ValueRefusal::NotInCodePage:
            return field + quoted + ": " + error.codePageReason;
        case ValueRefusal::NameTooLong:
            // A NameTooLong error always carries its field, since only parseFieldValue sets this
            // refusal.
            return field + quoted + " is longer than " + std::to_string(error.field->width) +
                   " characters";
        case ValueRefusal::NotANumber:
            return field + quoted + " is not a whole number from 0 to " +
                   std::to_string(maximumOf(*error.field));
        case ValueRefusal::NotAnEntry:
            return field + quoted + " is not a " + kindNoun(*error.field) + "; give 1-" +
                   std::to_string(error.field->entryCount) + " or one of " +
                   listOfEntries(*error.field);
        case ValueRefusal::NotAStoredByte:
            return field + "a stored value must be a byte, 0 to 255";
    }
    return field + quoted + " is refused";
}

std::uint32_t maximumOf(const RecordField& field) {
    // Width 1 gives 255 and width 2 gives 65535. Widths of 4 or more take the constant, which
    // avoids a 32-bit shift by 32.
    return field.width >= 4 ? 0xFFFFFFFFu : (std::uint32_t{1} << (8 * field.width)) - 1;
}

const char* entryText(StringList entries, int index) {
    StringList entry = entries;
    // The walk is not checked against the list's length, so callers pass an index below
    // entryCount.
    for (int i = 0; i < index; ++i) entry = nextString(entry);
    return entry;
}

bool parseFieldValue(const RecordField& field, const std::string& value, const CodePage& codePage,
                     FieldChange* change, ValueError* error) {
    *change = FieldChange{};
    change->field = field.id;
    switch (field.kind) {
        case FieldKind::Name: {
            if (value.find('\0') != std::string::npos)
                return refuse(error, ValueRefusal::NulInName, &field, value);
            // The name is given in UTF-8 and counted in characters of the record's code page.
            std::string bytes, refusal;
            if (!codePageFromUtf8(codePage, value, &bytes, &refusal)) {
                // refuse overwrites the whole error, so the code page's reason is set after it.
                refuse(error, ValueRefusal::NotInCodePage, &field, value);
                error->codePageReason = refusal;
                return false;
            }
            // The limit counts the converted bytes, not the UTF-8 ones.
            if (bytes.size() > field.width)
                return refuse(error, ValueRefusal::NameTooLong, &field, value);
            change->kind = ChangeKind::Text;
            change->text = bytes;
            return true;
        }
        case FieldKind::Number:
            if (!parseUnsigned(value, maximumOf(field), &change->value))
                return refuse(error, ValueRefusal::NotANumber, &field, value);
            change->kind = ChangeKind::Number;
            return true;
        case FieldKind::Choice:
            return parseChoice(field, value, change, error);
    }
    return false;
}

bool parseAssignment(const std::string& argument, const CodePage& codePage, FieldChange* change,
                     ValueError* error) {
    // The split is at the first '=', so "name=a=b" gives the name the value "a=b".
    std::size_t equals = argument.find('=');
    if (equals == std::string::npos)
        return refuse(error, ValueRefusal::NotAnAssignment, nullptr, argument);
    std::string name = argument.substr(0, equals);
    const RecordField* field = findFieldNamed(name);
    if (!field) return refuse(error, ValueRefusal::UnknownField, nullptr, name);
    return parseFieldValue(*field, argument.substr(equals + 1), codePage, change, error);
}

bool parseStoredChoice(const RecordField& field, std::int64_t stored, FieldChange* change,
                       ValueError* error) {
    // The kind is checked as well as the range, so a stored byte is refused for a field that is
    // not a list.
    if (field.kind != FieldKind::Choice || stored < 0 || stored > 255)
        return refuse(error, ValueRefusal::NotAStoredByte, &field, std::to_string(stored));
    *change = FieldChange{};
    change->field = field.id;
    // The stored byte less the list's base is the entry index. With a base of 1, a stored 3
    // becomes entry index 2, while a stored 0 gives index -1 and is kept as the NoEntry byte 0.
    std::int64_t index = stored - static_cast<std::int64_t>(field.base);
    if (index >= 0 && index < field.entryCount) {
        change->kind = ChangeKind::Entry;
        change->value = static_cast<std::uint32_t>(index);
    } else {
        change->kind = ChangeKind::NoEntry;
        change->value = static_cast<std::uint32_t>(stored);
    }
    return true;
}

void applyChange(const FieldChange& change, const CharacterForm& form, CharacterRecord& record) {
    switch (change.kind) {
        case ChangeKind::Text:
            setFieldText(form, change.field, change.text.c_str());
            break;
        case ChangeKind::Number: {
            // formatDecimal writes the number as text, so it reaches the form the way a typed
            // value would.
            char text[decimalTextSize];
            formatDecimal(change.value, text);
            setFieldText(form, change.field, text);
            break;
        }
        case ChangeKind::Entry:
            selectFieldEntry(form, change.field, static_cast<int>(change.value));
            break;
        case ChangeKind::NoEntry:
            // Only one byte is written, which parseStoredChoice has already kept within 0-255.
            writeUnsigned(record, recordField(change.field).offset, 1, change.value);
            selectFieldEntry(form, change.field, -1);
            break;
    }
}

ShownValue shownValue(const RecordField& field, const CharacterForm& form,
                      const CharacterRecord& record) {
    ShownValue shown;
    if (field.kind == FieldKind::Choice) {
        // A negative selection means the list shows no entry, and its value then comes from the
        // record's byte.
        int selected = selectedFieldEntry(form, field.id);
        shown.hasEntry = selected >= 0;
        if (shown.hasEntry)
            shown.text = entryText(field.entries, selected);
        else
            shown.number = readUnsigned(record, field.offset, 1);
        return shown;
    }
    // The first call, with no buffer, gives the text's length. The second copies the text into a
    // buffer one larger, which leaves room for the NUL.
    std::string text(getFieldText(form, field.id, nullptr, 0), '\0');
    getFieldText(form, field.id, text.data(), text.size() + 1);
    if (field.kind == FieldKind::Name)
        shown.text = text;
    else
        shown.number = static_cast<std::uint32_t>(parseDecimal(text.c_str()));
    return shown;
}

std::string describeFields() {
    std::string text =
        "Fields (NAME=VALUE, the NAME in any case; the JSON document's keys as written here):\n";
    for (int id = 0; id < FieldCount; ++id) {
        const RecordField& field = recordField(id);
        std::string line = std::string("  ") + field.cliName;
        // Pads the name column to 14 characters. A line longer than that would be cut short here.
        line.resize(14, ' ');
        line += field.label;
        // Pair parts are shown with a slash, so each half says which side of it it is.
        if (field.pair == PairPart::Second)
            line += " (right of the slash)";
        else if (field.pair == PairPart::First)
            line += " (left of the slash)";
        switch (field.kind) {
            case FieldKind::Name:
                line += ": up to " + std::to_string(field.width) + " characters of the code page";
                break;
            case FieldKind::Number:
                line += ": 0-" + std::to_string(maximumOf(field));
                break;
            case FieldKind::Choice:
                line += ": 1-" + std::to_string(field.entryCount) + " or " + listOfEntries(field);
                break;
        }
        text += line + "\n";
    }
    text +=
        "Ranks and the level also take the entry's full text, in any case "
        "(\"Level 10:  Hero\").\n";
    return text;
}
