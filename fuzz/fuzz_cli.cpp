// The command line's values on any input. The first byte chooses: even, the rest after the
// record is NAME=VALUE arguments, one a line; odd, it is a JSON document for `import`. Between
// them, 150 bytes of record (zero-padded when short) that the changes are made on.
//
// Whatever the input: a refused value says why; an accepted change lands in the form so that
// the saved record, loaded again, shows exactly what was asked; no uninterpreted byte changes;
// and exporting the result and importing it again gives the same record.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fields/memory_form.h"
#include "fields/record_walks.h"
#include "fuzz/fuzz_checks.h"
#include "values/character_json.h"
#include "values/field_values.h"

namespace {

MemoryForm memory, reloaded, imported;

// The record that `changes` make of `loaded`, through the form as `set` and `import` do it.
CharacterRecord applied(const CharacterRecord& loaded, const std::vector<FieldChange>& changes,
                        MemoryForm& form) {
    CharacterRecord record = loaded;
    initMemoryForm(form);
    showRecord(record, form.form);
    for (const FieldChange& change : changes) applyChange(change, form.form, record);
    collectRecord(form.form, record);
    return record;
}

void checkShown(const FieldChange& change, const CharacterRecord& record) {
    const RecordField& field = recordField(change.field);
    ShownValue shown = shownValue(field, reloaded.form, record);
    switch (change.kind) {
        case ChangeKind::Text:
            check(shown.text == change.text, "the name is not the one asked for");
            break;
        case ChangeKind::Number:
            check(shown.number == change.value, "a number is not the one asked for");
            break;
        case ChangeKind::Entry:
            check(shown.hasEntry &&
                      shown.text == entryText(field.entries, static_cast<int>(change.value)),
                  "an entry is not the one asked for");
            break;
        case ChangeKind::NoEntry:
            check(!shown.hasEntry && shown.number == change.value,
                  "a stored value is not the one asked for");
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool json = data[0] & 1;
    ++data;
    --size;
    CharacterRecord loaded{};
    std::size_t recordBytes = size < layout::recordSize ? size : layout::recordSize;
    std::memcpy(loaded.bytes, data, recordBytes);
    const std::string text(reinterpret_cast<const char*>(data) + recordBytes, size - recordBytes);

    std::vector<FieldChange> changes;
    std::string error;
    if (json) {
        if (!characterFromJsonText(text, defaultCodePage(), &changes, &error)) {
            check(!error.empty(), "a document refused without a reason");
            return 0;
        }
        check(changes.size() == FieldCount, "a document must set every field");
    } else {
        // Arguments end at a newline, or at a NUL as they do in argv.
        std::size_t start = 0;
        while (start <= text.size()) {
            std::size_t end = text.find_first_of(std::string("\n\0", 2), start);
            if (end == std::string::npos) end = text.size();
            FieldChange change;
            ValueError refused;
            if (parseAssignment(text.substr(start, end - start), defaultCodePage(), &change,
                                &refused))
                changes.push_back(change);
            else
                check(!describeValueError(refused).empty(), "an argument refused without a reason");
            start = end + 1;
        }
    }

    const CharacterRecord record = applied(loaded, changes, memory);
    check(sameUninterpretedBytes(record, loaded), "an uninterpreted byte changed");

    initMemoryForm(reloaded);
    showRecord(record, reloaded.form);
    const FieldChange* last[FieldCount] = {};
    for (const FieldChange& change : changes) last[change.field] = &change;
    for (const FieldChange* change : last)
        if (change) checkShown(*change, record);

    // export, then import into the file as it was: the same character.
    std::string exported = characterToJson(reloaded.form, record, defaultCodePage()).dump();
    std::vector<FieldChange> again;
    check(characterFromJsonText(exported, defaultCodePage(), &again, &error),
          "an export cannot be imported");
    const CharacterRecord reimported = applied(loaded, again, imported);
    check(sameRecord(reimported, record), "export then import changes the character");
    return 0;
}
