#include "binding/record_walks.h"

#include <algorithm>

#include "binding/decimal.h"

std::size_t fieldCursor;

namespace {

// The name field holds at most the record's 30 bytes and a NUL.
char nameText[layout::nameSize + 1];

// Reads a text field, first its length, then at most size - 1 characters of its text, so that
// a field holding more than the buffer takes never overruns it.
void readFieldText(FormField* field, char* text, std::size_t size) {
    std::size_t length = getFieldTextLength(field);
    getFieldText(field, text, std::min(length + 1, size));
}

void showName(const CharacterRecord& record, FormField* field) {
    std::size_t length = 0;
    while (length < layout::nameSize && record.bytes[fieldCursor + length] != 0) {
        nameText[length] = static_cast<char>(record.bytes[fieldCursor + length]);
        ++length;
    }
    nameText[length] = '\0';
    setFieldText(field, nameText);
    fieldCursor += layout::nameSize;
}

// Writes the name's characters and, when there are fewer than 30, one NUL; the rest of the
// 30-byte field stays as it was. A longer name is cut at 30.
void collectName(FormField* field, CharacterRecord& record) {
    nameText[0] = '\0';
    readFieldText(field, nameText, sizeof nameText);
    std::size_t length = 0;
    for (; length < layout::nameSize && nameText[length] != '\0'; ++length)
        record.bytes[fieldCursor + length] = static_cast<unsigned char>(nameText[length]);
    if (length < layout::nameSize) record.bytes[fieldCursor + length] = 0;
    fieldCursor += layout::nameSize;
}

// The steps that both walks share, in record order from the magic skills to AC Points. `Step`
// is called as step(fieldId, kind, width, base, entryCount).
template <typename Step>
void walkRanksToPoints(Step step) {
    constexpr FieldId magic[] = {WizardryField, SorceryField, EnchantryField, HealingField};
    constexpr FieldId weapons[] = {LongEdgedField, HackingField, PoleArmsField, ProjectileField};
    for (FieldId id : magic) step(id, FieldKind::Choice, 1, layout::rankBase, layout::rankCount);
    for (FieldId id : weapons) step(id, FieldKind::Choice, 1, layout::rankBase, layout::rankCount);
    step(ExpLevelField, FieldKind::Choice, 1, layout::levelBase, layout::levelCount);
    fieldCursor += layout::unknown1Size;
    step(ExpPointsField, FieldKind::Number, layout::expPointsSize, 0, 0);
    fieldCursor += layout::unknown2Size;
    constexpr FieldId points[] = {HitPointsField, HitPointsMaxField, SpellPointsField,
                                  SpellPointsMaxField, AcPointsField};
    for (FieldId id : points) step(id, FieldKind::Number, layout::pointsSize, 0, 0);
}

template <typename Step>
void walkAttributes(Step step) {
    constexpr FieldId attributes[] = {StrengthField, AgilityField, EnduranceField,
                                      AccuracyField, TalentField,  PowerField};
    for (FieldId id : attributes) step(id, FieldKind::Number, 1, 0, 0);
}

}  // namespace

void showField(const CharacterRecord& record, FormField* field, FieldKind kind, std::size_t width,
               unsigned base) {
    std::uint32_t value = readUnsigned(record, fieldCursor, width);
    fieldCursor += width;
    if (kind == FieldKind::Choice) {
        // A rank of 0 is index -1, and a value past the list is past its end: no selection.
        selectFieldEntry(field, static_cast<int>(value) - static_cast<int>(base));
    } else {
        formatDecimal(value, scratchText);
        setFieldText(field, scratchText);
    }
}

void collectField(FormField* field, CharacterRecord& record, FieldKind kind, std::size_t width,
                  unsigned base, unsigned entryCount) {
    std::uint32_t value;
    if (kind == FieldKind::Choice) {
        int selected = selectedFieldEntry(field);
        std::uint32_t stored = readUnsigned(record, fieldCursor, width);
        if (selected < 0 && stored >= base + entryCount)
            value = stored;  // a value without an entry survives the save
        else
            value = static_cast<std::uint32_t>(selected + static_cast<int>(base));
    } else {
        scratchText[0] = '\0';
        readFieldText(field, scratchText, scratchTextSize);
        value = static_cast<std::uint32_t>(parseDecimal(scratchText));
    }
    writeUnsigned(record, fieldCursor, width, value);
    fieldCursor += width;
}

void showRecord(const CharacterRecord& record, const CharacterForm& form) {
    auto step = [&](FieldId id, FieldKind kind, std::size_t width, unsigned base, unsigned) {
        showField(record, form.fields[id], kind, width, base);
    };
    fieldCursor = 0;
    showName(record, form.fields[NameField]);
    walkRanksToPoints(step);
    fieldCursor += layout::attributeCount;  // the first attribute copy is not shown
    walkAttributes(step);
}

void collectRecord(const CharacterForm& form, CharacterRecord& record) {
    auto step = [&](FieldId id, FieldKind kind, std::size_t width, unsigned base,
                    unsigned entryCount) {
        collectField(form.fields[id], record, kind, width, base, entryCount);
    };
    fieldCursor = 0;
    collectName(form.fields[NameField], record);
    walkRanksToPoints(step);
    walkAttributes(step);  // both copies receive the values shown
    walkAttributes(step);
}
