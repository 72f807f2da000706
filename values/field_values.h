// The fields by their names (RecordField::cliName), and the checking of the values given for them.
// A value is checked against what its field can hold before anything is opened, so that a wrong
// argument never reaches a file; a change is then made through the form's own field operations,
// exactly as a user of the window would make it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fields/form_fields.h"
#include "fields/record_fields.h"
#include "record/character_record.h"
#include "text/code_page.h"

// The field named `name` in any case ("HP" is hp): the row that shows it, or nullptr.
const RecordField* findFieldNamed(const std::string& name);

// The largest number a number field holds.
std::uint32_t maximumOf(const RecordField& field);

// The text of entry `index` of a list.
const char* entryText(StringList entries, int index);

enum class ChangeKind {
    Text,     // the name field's text
    Number,   // a number field's value
    Entry,    // a list entry, by index
    NoEntry,  // a rank or level byte that has no entry in its list, kept as stored
};

// Why a value or a field's name was refused.
enum class ValueRefusal {
    NotAnAssignment,  // an argument without "=": not NAME=VALUE
    UnknownField,     // a name that names no field
    NulInName,        // a name value holding a NUL character
    NotInCodePage,    // a name value that is not UTF-8, or holds a character the code page lacks
    NameTooLong,      // a name value longer than the record's room for it
    NotANumber,       // not a whole number from 0 to the field's largest
    NotAnEntry,       // neither an entry of the field's list, nor its number
    NotAStoredByte,   // a stored value outside 0-255, or given for a field that is no list
};

struct ValueError {
    ValueRefusal refusal = ValueRefusal::NotAnAssignment;
    const RecordField* field = nullptr;  // the field refused; nullptr when none was named
    std::string given;                   // what was given: the value, the name or the argument
    std::string codePageReason;          // NotInCodePage: the character and the code page
};

// The words for `error`: its field named, what was given quoted (at most excerptCharacters of
// it), and what would be taken instead: "level: \"Heroe\" is not a level; give 1-12 or one of
// ...", "unknown field \"strenght\"; did you mean \"strength\"?".
std::string describeValueError(const ValueError& error);

struct FieldChange {
    FieldId field = NameField;
    ChangeKind kind = ChangeKind::Text;
    std::string text;         // Text, in the record's code page
    std::uint32_t value = 0;  // Number: the number; Entry: the index; NoEntry: the stored byte
};

// Checks `value` for `field`, a row that shows a field (recordField(id)), and describes the change
// in `change`. On failure returns false and says why in `error`. A name
// is UTF-8 and must fit the record's code page. Ranks and the level take the entry text (in any
// case; for the level also its title alone, as "Hero") or the number the list shows (1-10, 1-12);
// the list's kind (RecordField::list) names what was expected.
bool parseFieldValue(const RecordField& field, const std::string& value, const CodePage& codePage,
                     FieldChange* change, ValueError* error);

// Maps one NAME=VALUE argument to a change of one field, or gives the reason it is refused.
bool parseAssignment(const std::string& argument, const CodePage& codePage, FieldChange* change,
                     ValueError* error);

// A rank or level given by its stored byte (0-255), as an export writes a value with no entry.
bool parseStoredChoice(const RecordField& field, std::int64_t stored, FieldChange* change,
                       ValueError* error);

// Makes the change on a loaded form. A value with no entry goes into `record`, and its list is
// left without a selection, so the save walk keeps that byte as it keeps one loaded from a file.
void applyChange(const FieldChange& change, const CharacterForm& form, CharacterRecord& record);

// A field's value as the loaded form shows it. For a list showing no selection, `hasEntry` is
// false and `number` is the stored byte from `record`.
struct ShownValue {
    std::string text;          // the name (in the record's code page), or the selected entry's text
    std::uint32_t number = 0;  // numbers; the stored byte of a list with no entry
    bool hasEntry = true;
};
ShownValue shownValue(const RecordField& field, const CharacterForm& form,
                      const CharacterRecord& record);

// The list of fields and the values they take, for --help.
std::string describeFields();
