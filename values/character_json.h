// The character as a JSON document, for `show --json`, `export` and `import`: one key per field,
// named as on the command line, in the form's order. Numbers are JSON numbers; the name is text;
// ranks and the level are their entry text. A rank or level with no entry in its list (a rank of
// 0 or above 10, a level byte above 11) is written as {"stored": N}, N being the byte itself, so
// that export followed by import carries every interpreted field. The name is written in the
// characters of the record's code page (text/code_page.h), which keeps every byte across the
// trip; import refuses a character that the code page cannot hold.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fields/form_fields.h"
#include "record/character_record.h"
#include "values/field_values.h"

nlohmann::ordered_json characterToJson(const CharacterForm& form, const CharacterRecord& record,
                                       const CodePage& codePage);

// Reads a document written by characterToJson, checking every value as `set` does, and gives
// one change per field. Every field must be present and no other key. On failure returns false
// with the reason in `error`, which quotes a refused number as dump() writes it.
bool characterFromJson(const nlohmann::json& document, const CodePage& codePage,
                       std::vector<FieldChange>* changes, std::string* error);

// The same for the document's text, as `import` reads it. Text that is not JSON, or that holds a
// number beyond what a double takes, is refused with the parser's reason; so is a NUL byte
// anywhere, which would otherwise end the text early. A key given twice or nesting deeper than
// {"stored": N} is refused. A refused number is quoted as the document writes it.
bool characterFromJsonText(const std::string& text, const CodePage& codePage,
                           std::vector<FieldChange>* changes, std::string* error);
