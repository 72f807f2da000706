#include "fields/record_walks.h"

#include "fields/decimal.h"

namespace {

constexpr std::size_t nameSize = recordField(NameField).width;

void showName(const CharacterRecord& record, const CharacterForm& form, const RecordField& row) {
    char name[nameSize + 1];  // the record's 30 bytes at most, and a NUL
    std::size_t length = 0;
    while (length < nameSize && record.bytes[row.offset + length] != 0) {
        name[length] = static_cast<char>(record.bytes[row.offset + length]);
        ++length;
    }
    name[length] = '\0';
    setFieldText(form, row.id, name);
}

// Writes the name's characters and, when there are fewer than 30, one NUL; the rest of the
// 30-byte field stays as it was. A longer name is cut at 30.
void collectName(const CharacterForm& form, CharacterRecord& record, const RecordField& row) {
    char name[nameSize + 1] = "";
    getFieldText(form, row.id, name, sizeof name);
    std::size_t length = 0;
    for (; length < nameSize && name[length] != '\0'; ++length)
        record.bytes[row.offset + length] = static_cast<unsigned char>(name[length]);
    if (length < nameSize) record.bytes[row.offset + length] = 0;
}

}  // namespace

void showField(const CharacterRecord& record, const CharacterForm& form, const RecordField& row) {
    if (row.kind == FieldKind::Name) {
        showName(record, form, row);
        return;
    }
    std::uint32_t value = readUnsigned(record, row.offset, row.width);
    if (row.kind == FieldKind::Choice) {
        // A rank of 0 is index -1, and a value past the list is past its end: no selection.
        std::int64_t index = std::int64_t{value} - row.base;
        selectFieldEntry(form, row.id,
                         index >= 0 && index < row.entryCount ? static_cast<int>(index) : -1);
    } else {
        char text[decimalTextSize];
        formatDecimal(value, text);
        setFieldText(form, row.id, text);
    }
}

void collectField(const CharacterForm& form, CharacterRecord& record, const RecordField& row) {
    if (row.kind == FieldKind::Name) {
        collectName(form, record, row);
        return;
    }
    std::uint32_t value;
    if (row.kind == FieldKind::Choice) {
        int selected = selectedFieldEntry(form, row.id);
        std::uint32_t stored = readUnsigned(record, row.offset, row.width);
        if (selected < 0 && stored >= row.base + static_cast<unsigned>(row.entryCount))
            value = stored;  // a value without an entry survives the save
        else
            value = static_cast<std::uint32_t>(selected + static_cast<int>(row.base));
    } else {
        char text[decimalTextSize] = "";
        getFieldText(form, row.id, text, sizeof text);
        value = static_cast<std::uint32_t>(parseDecimal(text));
    }
    writeUnsigned(record, row.offset, row.width, value);
}

// The load walk leaves out the copies that only Save writes.
void showRecord(const CharacterRecord& record, const CharacterForm& form) {
    for (const RecordField& row : recordFields)
        if (!row.savedCopy) showField(record, form, row);
}

// The attributes' first copy has rows of its own, so both copies receive the values shown.
void collectRecord(const CharacterForm& form, CharacterRecord& record) {
    for (const RecordField& row : recordFields) collectField(form, record, row);
}
