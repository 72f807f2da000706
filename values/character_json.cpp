#include "values/character_json.h"

#include <cstring>
#include <map>
#include <utility>

#include "values/quoted_excerpt.h"
#include "values/utf8_text.h"

using nlohmann::json;
using nlohmann::ordered_json;

ordered_json characterToJson(const CharacterForm& form, const CharacterRecord& record,
                             const CodePage& codePage) {
    ordered_json document = ordered_json::object();
    for (int id = 0; id < FieldCount; ++id) {
        const RecordField& field = recordField(id);
        ShownValue shown = shownValue(field, form, record);
        switch (field.kind) {
            case FieldKind::Name:
                document[field.cliName] = utf8FromCodePage(codePage, shown.text);
                break;
            case FieldKind::Number:
                document[field.cliName] = shown.number;
                break;
            case FieldKind::Choice:
                if (shown.hasEntry)
                    document[field.cliName] = shown.text;
                else
                    document[field.cliName] = ordered_json{{"stored", shown.number}};
                break;
        }
    }
    return document;
}

namespace {

// The deepest a character document nests: the document, and a {"stored": N} inside it.
constexpr int documentDepth = 2;

// The text of each fractional or exponent number among the document's own values, as it was
// written, by key: a message quotes "1e3" as the user wrote it, not as dump() would ("1000.0").
// Whole numbers need none: their value is their text.
using NumberTexts = std::map<std::string, std::string>;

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
// `written` is the number's text in the document, when known.
std::string describe(const json& value, const std::string* written) {
    if (value.is_object()) return "an object";
    if (value.is_array()) return "an array";
    if (value.is_string()) return "text " + quotedExcerpt(value.get<std::string>());
    if (written)  // a number may have any number of digits
        return written->size() > excerptCharacters ? quotedExcerpt(*written) : *written;
    return value.dump();  // a whole number, true, false or null: short
}

bool valueFromJson(const RecordField& field, const json& value, const std::string* written,
                   const CodePage& codePage, FieldChange* change, std::string* error) {
    const std::string name = field.cliName;
    // A value that the field's rules refuse, in their words.
    ValueError refused;
    auto told = [&](bool taken) {
        if (!taken) *error = describeValueError(refused);
        return taken;
    };
    switch (field.kind) {
        case FieldKind::Name:
            if (!value.is_string()) {
                *error = name + ": expected text, found " + describe(value, written);
                return false;
            }
            return told(
                parseFieldValue(field, value.get<std::string>(), codePage, change, &refused));
        case FieldKind::Number:
            // Through the same check as the command line: a negative or fractional number is
            // refused there, not rounded here.
            if (!value.is_number_integer() || value.is_number_float()) {
                *error = name + ": expected a whole number, found " + describe(value, written);
                return false;
            }
            return told(parseFieldValue(field, value.dump(), codePage, change, &refused));
        case FieldKind::Choice:
            if (value.is_string())
                return told(
                    parseFieldValue(field, value.get<std::string>(), codePage, change, &refused));
            if (value.is_number_integer())
                return told(parseFieldValue(field, value.dump(), codePage, change, &refused));
            if (value.is_object() && value.size() == 1 && value.contains("stored") &&
                value["stored"].is_number_integer())
                return told(parseStoredChoice(field, value["stored"].get<std::int64_t>(), change,
                                              &refused));
            *error = name + ": expected an entry's text, its number, or {\"stored\": N}, found " +
                     describe(value, written);
            return false;
    }
    return false;
}

bool changesFromDocument(const json& document, const NumberTexts& numberTexts,
                         const CodePage& codePage, std::vector<FieldChange>* changes,
                         std::string* error) {
    changes->clear();
    if (!document.is_object()) {
        *error = "expected a JSON object with one key per field";
        return false;
    }
    for (const auto& item : document.items()) {
        // Keys are the names as export writes them; "HP" is refused, naming "hp".
        const RecordField* field = findFieldNamed(item.key());
        if (!field || item.key() != field->cliName) {
            *error = describeValueError({ValueRefusal::UnknownField, nullptr, item.key(), ""});
            return false;
        }
    }
    for (int id = 0; id < FieldCount; ++id) {
        const RecordField& field = recordField(id);
        auto found = document.find(field.cliName);
        if (found == document.end()) {
            *error = std::string("missing field \"") + field.cliName + "\"";
            return false;
        }
        auto written = numberTexts.find(field.cliName);
        FieldChange change;
        if (!valueFromJson(field, *found, written == numberTexts.end() ? nullptr : &written->second,
                           codePage, &change, error))
            return false;
        changes->push_back(change);
    }
    return true;
}

// Builds the document as the parser reads it, stopping at the first key given twice (the
// library's own builder keeps the last value) or the first level too deep, before anything
// more is read. A character document is a few hundred bytes, so it is built whole.
class DocumentReader : public nlohmann::json_sax<json> {
  public:
    json document;
    NumberTexts numberTexts;
    std::string reason;  // why reading stopped

    bool null() override { return value(nullptr); }
    bool boolean(bool read) override { return value(read); }
    bool number_integer(number_integer_t read) override { return value(read); }
    bool number_unsigned(number_unsigned_t read) override { return value(read); }
    bool number_float(number_float_t read, const string_t& text) override {
        if (open.size() == 1 && open.back()->is_object()) numberTexts[lastKey] = text;
        return value(read);
    }
    bool string(string_t& read) override { return value(std::move(read)); }
    bool binary(binary_t&) override { return false; }  // JSON text has none

    bool start_object(std::size_t) override { return enter(json::object()); }
    bool start_array(std::size_t) override { return enter(json::array()); }
    bool end_object() override { return leave(); }
    bool end_array() override { return leave(); }

    bool key(string_t& name) override {
        if (open.back()->contains(name)) {
            reason = "key " + quotedExcerpt(name) + " is given more than once";
            return false;
        }
        lastKey = std::move(name);
        return true;
    }

    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& failure) override {
        reason = libraryReason(failure.what());  // parse_error, and out_of_range for 1e999
        return false;
    }

  private:
    std::vector<json*> open;  // the objects and arrays being read, outermost first
    std::string lastKey;      // of the value being read in the innermost object

    // Puts the value where the parser stands and gives its address, which stays valid while it
    // is open: nothing is added to its container until it closes.
    json* add(json value) {
        if (open.empty()) {
            document = std::move(value);
            return &document;
        }
        if (open.back()->is_array()) {
            open.back()->push_back(std::move(value));
            return &open.back()->back();
        }
        return &((*open.back())[lastKey] = std::move(value));
    }
    bool value(json read) {
        add(std::move(read));
        return true;
    }
    bool enter(json container) {
        if (open.size() >= static_cast<std::size_t>(documentDepth)) {
            reason = "the document nests deeper than a character's (" +
                     std::to_string(documentDepth) + " levels)";
            return false;
        }
        open.push_back(add(std::move(container)));
        return true;
    }
    bool leave() {
        open.pop_back();
        return true;
    }
};

}  // namespace

bool characterFromJson(const json& document, const CodePage& codePage,
                       std::vector<FieldChange>* changes, std::string* error) {
    return changesFromDocument(document, NumberTexts{}, codePage, changes, error);
}

bool characterFromJsonText(const std::string& text, const CodePage& codePage,
                           std::vector<FieldChange>* changes, std::string* error) {
    // The parser takes a NUL for the end of the text and would read no further.
    std::size_t nul = text.find('\0');
    if (nul != std::string::npos) {
        *error = "the document holds a NUL byte at offset " + std::to_string(nul) +
                 ", which JSON does not allow";
        return false;
    }
    DocumentReader reader;
    if (!json::sax_parse(text, &reader)) {
        *error = reader.reason;
        return false;
    }
    return changesFromDocument(reader.document, reader.numberTexts, codePage, changes, error);
}
