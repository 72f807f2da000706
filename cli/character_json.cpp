#include "cli/character_json.h"

#include <cstring>
#include <set>

#include "cli/quoted_excerpt.h"
#include "cli/utf8_text.h"

using nlohmann::json;
using nlohmann::ordered_json;

ordered_json characterToJson(const CharacterForm& form, const CharacterRecord& record) {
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

// The deepest a character document nests: the document, and a {"stored": N} inside it.
constexpr int documentDepth = 2;

// Thrown from the parser's callback to stop at the first key given twice or the first level
// too deep, before anything more is read.
struct RefusedDocument {
    std::string reason;
};

// "[json.exception.parse_error.101] parse error at line 1, ..." without the bracketed tag, and
// with the token it quotes ("last read: '...'", "parsing '...'"), which may be as long as the
// document, cut to an excerpt.
std::string libraryReason(const std::string& what) {
    std::size_t end = what.find("] ");
    std::string reason = what[0] == '[' && end != std::string::npos ? what.substr(end + 2) : what;
    for (const char* before : {"last read: '", "parsing '"}) {
        std::size_t open = reason.find(before);
        if (open == std::string::npos) continue;
        open += std::strlen(before);
        std::size_t close = reason.find("'; ", open);
        if (close == std::string::npos) close = reason.rfind('\'');
        if (close < open) continue;
        return reason.substr(0, open - 1) + quotedExcerpt(reason.substr(open, close - open)) +
               reason.substr(close + 1);
    }
    return reason;
}

// What a value that does not fit is, for a message: its type, and a short part of a scalar.
std::string describe(const json& value) {
    if (value.is_object()) return "an object";
    if (value.is_array()) return "an array";
    if (value.is_string()) return "text " + quotedExcerpt(value.get<std::string>());
    return value.dump();  // a number, true, false or null: short
}

bool valueFromJson(const CliField& field, const json& value, FieldChange* change,
                   std::string* error) {
    const std::string name = field.name;
    switch (field.kind) {
        case ValueKind::Name:
            if (!value.is_string()) {
                *error = name + ": expected text, found " + describe(value);
                return false;
            }
            return parseFieldValue(field, value.get<std::string>(), change, error);
        case ValueKind::Number:
            // Through the same check as the command line: a negative or fractional number is
            // refused there, not rounded here.
            if (!value.is_number_integer() || value.is_number_float()) {
                *error = name + ": expected a whole number, found " + describe(value);
                return false;
            }
            return parseFieldValue(field, value.dump(), change, error);
        case ValueKind::Rank:
        case ValueKind::Level:
            if (value.is_string())
                return parseFieldValue(field, value.get<std::string>(), change, error);
            if (value.is_number_integer())
                return parseFieldValue(field, value.dump(), change, error);
            if (value.is_object() && value.size() == 1 && value.contains("stored") &&
                value["stored"].is_number_integer())
                return parseStoredChoice(field, value["stored"].get<std::int64_t>(), change, error);
            *error = name + ": expected an entry's text, its number, or {\"stored\": N}, found " +
                     describe(value);
            return false;
    }
    return false;
}

}  // namespace

bool characterFromJson(const json& document, std::vector<FieldChange>* changes,
                       std::string* error) {
    changes->clear();
    if (!document.is_object()) {
        *error = "expected a JSON object with one key per field";
        return false;
    }
    for (const auto& item : document.items()) {
        if (!findCliField(item.key())) {
            *error =
                "unknown field " + quotedExcerpt(item.key()) + "; see --help for the field names";
            return false;
        }
    }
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
    // The keys met so far in each object that is open; the parser itself keeps only the last
    // value of a key given twice.
    std::vector<std::set<std::string>> keys;
    auto strict = [&keys](int depth, json::parse_event_t event, json& parsed) {
        switch (event) {
            case json::parse_event_t::object_start:
            case json::parse_event_t::array_start:
                if (depth >= documentDepth)
                    throw RefusedDocument{"the document nests deeper than a character's (" +
                                          std::to_string(documentDepth) + " levels)"};
                if (event == json::parse_event_t::object_start) keys.emplace_back();
                break;
            case json::parse_event_t::object_end:
                keys.pop_back();
                break;
            case json::parse_event_t::key: {
                const std::string& key = parsed.get_ref<const std::string&>();
                if (!keys.back().insert(key).second)
                    throw RefusedDocument{"key " + quotedExcerpt(key) + " is given more than once"};
                break;
            }
            default:
                break;
        }
        return true;
    };
    json document;
    try {
        document = json::parse(text, strict);
    } catch (const RefusedDocument& refused) {
        *error = refused.reason;
        return false;
    } catch (const json::exception& failure) {  // parse_error, and out_of_range for 1e999
        *error = libraryReason(failure.what());
        return false;
    }
    return characterFromJson(document, changes, error);
}
