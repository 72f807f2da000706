#include "binding/record_walks.h"

#include <algorithm>

#include "binding/decimal.h"

std::size_t fieldCursor;

namespace {

constexpr std::size_t nameSize = recordField(NameField).width;

// The name field holds at most the record's 30 bytes and a NUL.
char nameText[nameSize + 1];

// Reads a text field, first its length, then at most size - 1 characters of its text, so that
// a field holding more than the buffer takes never overruns it.
void readFieldText(FormField* field, char* text, std::size_t size) {
    std::size_t length = getFieldTextLength(field);
    getFieldText(field, text, std::min(length + 1, size));
}

void showName(const CharacterRecord& record, FormField* field) {
    std::size_t length = 0;
    while (length < nameSize && record.bytes[fieldCursor + length] != 0) {
        nameText[length] = static_cast<char>(record.bytes[fieldCursor + length]);
        ++length;
    }
    nameText[length] = '\0';
    setFieldText(field, nameText);
    fieldCursor += nameSize;
}

// Writes the name's characters and, when there are fewer than 30, one NUL; the rest of the
// 30-byte field stays as it was. A longer name is cut at 30.
void collectName(FormField* field, CharacterRecord& record) {
    nameText[0] = '\0';
    readFieldText(field, nameText, sizeof nameText);
    std::size_t length = 0;
    for (; length < nameSize && nameText[length] != '\0'; ++length)
        record.bytes[fieldCursor + length] = static_cast<unsigned char>(nameText[length]);
    if (length < nameSize) record.bytes[fieldCursor + length] = 0;
    fieldCursor += nameSize;
}

// Runs `step` on each row in record order, the cursor skipping the bytes between rows. The load
// walk leaves out the copies that only Save writes.
template <typename Step>
void walkRecord(bool saving, Step step) {
    fieldCursor = 0;
    for (const RecordField& row : recordFields) {
        if (row.savedCopy && !saving) continue;
        fieldCursor += row.offset - fieldCursor;  // the table keeps the rows in increasing order
        step(row);
    }
}

}  // namespace

void showField(const CharacterRecord& record, FormField* field, const RecordField& row) {
    if (row.kind == FieldKind::Name) {
        showName(record, field);
        return;
    }
    std::uint32_t value = readUnsigned(record, fieldCursor, row.width);
    fieldCursor += row.width;
    if (row.kind == FieldKind::Choice) {
        // A rank of 0 is index -1, and a value past the list is past its end: no selection.
        std::int64_t index = std::int64_t{value} - row.base;
        selectFieldEntry(field,
                         index >= 0 && index < row.entryCount ? static_cast<int>(index) : -1);
    } else {
        formatDecimal(value, scratchText);
        setFieldText(field, scratchText);
    }
}

void collectField(FormField* field, CharacterRecord& record, const RecordField& row) {
    if (row.kind == FieldKind::Name) {
        collectName(field, record);
        return;
    }
    std::uint32_t value;
    if (row.kind == FieldKind::Choice) {
        int selected = selectedFieldEntry(field);
        std::uint32_t stored = readUnsigned(record, fieldCursor, row.width);
        if (selected < 0 && stored >= row.base + static_cast<unsigned>(row.entryCount))
            value = stored;  // a value without an entry survives the save
        else
            value = static_cast<std::uint32_t>(selected + static_cast<int>(row.base));
    } else {
        scratchText[0] = '\0';
        readFieldText(field, scratchText, decimalTextSize);
        value = static_cast<std::uint32_t>(parseDecimal(scratchText));
    }
    writeUnsigned(record, fieldCursor, row.width, value);
    fieldCursor += row.width;
}

void showRecord(const CharacterRecord& record, const CharacterForm& form) {
    walkRecord(false, [&](const RecordField& row) { showField(record, form.fields[row.id], row); });
}

// The attributes' first copy has rows of its own, so both copies receive the values shown.
void collectRecord(const CharacterForm& form, CharacterRecord& record) {
    walkRecord(true,
               [&](const RecordField& row) { collectField(form.fields[row.id], record, row); });
}
