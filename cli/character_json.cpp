/*
 * Converts between a character and a JSON object with one key per command-line field, in the order
 * of cliFields. characterToJson writes each field's shown value: the name as UTF-8 text, numbers
 * as numbers, and list fields as their entry's text or, when the stored value has no entry, as
 * {"stored": N}. characterFromJsonText parses the text, and characterFromJson then checks the keys
 * and turns each value into a FieldChange through the same parsing the command line uses.
 */
#include "cli/character_json.h"

#include "cli/utf8_text.h"

using nlohmann::json;
using nlohmann::ordered_json;

ordered_json characterToJson(const CharacterForm& form, const CharacterRecord& record) {
    // ordered_json keeps keys in insertion order, so the document lists the fields as cliFields
    // does.
    ordered_json document = ordered_json::object();
    for (const CliField& field : cliFields) {
        ShownValue shown = shownValue(field, form, record);
        switch (field.kind) {
            case ValueKind::Name:
                document[field.name] = utf8FromCodePage(shown.text);
                break;
            case ValueKind::Number:
                document[field.name] = shown.number;
                break;
            case ValueKind::Rank:
            case ValueKind::Level:
                // A rank stored as 40 with no entry for it is written {"stored": 40}, which
                // valueFromJson accepts back through parseStoredChoice.
                if (shown.hasEntry)
                    document[field.name] = shown.text;
                else
                    document[field.name] = ordered_json{{"stored", shown.number}};
                break;
        }
    }
    return document;
}

namespace {

// "[json.exception.parse_error.101] parse error at line 1, ..." without the bracketed tag.
std::string withoutLibraryTag(const std::string& what) {
    std::size_t end = what.find("] ");
    // Strips only when the message starts with '[' and holds "] "; any other message is returned
    // whole.
    return what[0] == '[' && end != std::string::npos ? what.substr(end + 2) : what;
}

bool valueFromJson(const CliField& field, const json& value, FieldChange* change,
                   std::string* error) {
    const std::string name = field.name;
    switch (field.kind) {
        case ValueKind::Name:
            if (!value.is_string()) {
                *error = name + ": expected text, found " + value.dump();
                return false;
            }
            return parseFieldValue(field, value.get<std::string>(), change, error);
        case ValueKind::Number:
            // Through the same check as the command line: a negative or fractional number is
            // refused there, not rounded here.
            if (!value.is_number_integer() || value.is_number_float()) {
                *error = name + ": expected a whole number, found " + value.dump();
                return false;
            }
            // The integer goes back to decimal text for the command line's check, e.g. 48250
            // becomes "48250".
            return parseFieldValue(field, value.dump(), change, error);
        case ValueKind::Rank:
        case ValueKind::Level:
            if (value.is_string())
                return parseFieldValue(field, value.get<std::string>(), change, error);
            if (value.is_number_integer())
                return parseFieldValue(field, value.dump(), change, error);
            // contains is tested first because reading an absent key through a const json is not
            // allowed.
            if (value.is_object() && value.size() == 1 && value.contains("stored") &&
                value["stored"].is_number_integer())
                return parseStoredChoice(field, value["stored"].get<std::int64_t>(), change, error);
            *error = name + ": expected an entry's text, its number, or {\"stored\": N}, found " +
                     value.dump();
            return false;
    }
    // Reached only for a kind outside the cases above.
    return false;
}

}  // namespace

bool characterFromJson(const json& document, std::vector<FieldChange>* changes,
                       std::string* error) {
    // On failure `changes` may still hold the changes made for the fields before the failing one.
    changes->clear();
    if (!document.is_object()) {
        *error = "expected a JSON object with one key per field";
        return false;
    }
    // Every key is checked before any value, so an unknown key is reported even when a field is
    // also missing or malformed.
    for (const auto& item : document.items()) {
        if (!findCliField(item.key())) {
            *error = "unknown field \"" + item.key() + "\"; see --help for the field names";
            return false;
        }
    }
    // Fields are taken in cliFields order, and the first missing or refused one ends the read.
    for (const CliField& field : cliFields) {
        auto found = document.find(field.name);
        if (found == document.end()) {
            *error = std::string("missing field \"") + field.name + "\"";
            return false;
        }
        FieldChange change;
        if (!valueFromJson(field, *found, &change, error)) return false;
        changes->push_back(change);
    }
    return true;
}

bool characterFromJsonText(const std::string& text, std::vector<FieldChange>* changes,
                           std::string* error) {
    json document;
    try {
        document = json::parse(text);
    } catch (const json::exception& failure) {  // parse_error, and out_of_range for 1e999
        *error = withoutLibraryTag(failure.what());
        return false;
    }
    return characterFromJson(document, changes, error);
}
