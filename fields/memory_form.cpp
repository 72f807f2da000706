/*
 * Backs the form with plain memory: the operations table casts each FormField handle back to the
 * MemoryField that initMemoryForm stored for it, then acts on it. Every operation, reads included,
 * first numbers its use from one counter all fields share, so lastUse orders accesses across the
 * whole form.
 */
#include "fields/memory_form.h"

#include <cstring>

#include "fields/record_fields.h"

namespace {

void noteUse(MemoryField* field) {
    // Pre-increment, so the first use of a fresh form is numbered 1 and a lastUse of 0 means never
    // touched.
    field->lastUse = ++*field->useCount;
}

MemoryField* memoryField(FormField* field) {
    return reinterpret_cast<MemoryField*>(field);
}

}  // namespace

void setFieldText(MemoryField* field, const char* text) {
    noteUse(field);
    // Only the text and its NUL: strncpy would pad every field to its full kilobyte.
    std::size_t length = strnlen(text, memoryFieldTextSize - 1);
    std::memcpy(field->text, text, length);
    field->text[length] = '\0';
}

std::size_t getFieldText(MemoryField* field, char* text, std::size_t size) {
    noteUse(field);
    std::size_t length = std::strlen(field->text);
    if (size == 0) return length;
    // With size 4 and the text "Hello", this copies "Hel" and a NUL yet returns 5, showing the
    // text was cut.
    std::size_t copied = length > size - 1 ? size - 1 : length;
    std::memcpy(text, field->text, copied);
    text[copied] = '\0';
    return length;
}

void selectFieldEntry(MemoryField* field, int index) {
    noteUse(field);
    // Any index outside the list clears the selection, as does every index for a text field, whose
    // entryCount is 0.
    field->selected = index >= 0 && index < field->entryCount ? index : -1;
}

int selectedFieldEntry(MemoryField* field) {
    noteUse(field);
    return field->selected;
}

const FormOperations memoryFormOperations = {
    [](FormField* field, const char* text) { setFieldText(memoryField(field), text); },
    [](FormField* field, char* text, std::size_t size) {
        return getFieldText(memoryField(field), text, size);
    },
    [](FormField* field, int index) { selectFieldEntry(memoryField(field), index); },
    [](FormField* field) { return selectedFieldEntry(memoryField(field)); },
};

void initMemoryForm(MemoryForm& memory) {
    memory.useCount = 0;
    memory.form.operations = &memoryFormOperations;
    for (int id = 0; id < FieldCount; ++id) {
        MemoryField& field = memory.fields[id];
        field = MemoryField{};
        field.selected = -1;
        field.entryCount = recordField(id).entryCount;
        // Each field holds the address of this form's counter, so a copied MemoryForm would still
        // count into the original.
        field.useCount = &memory.useCount;
        memory.form.fields[id] = reinterpret_cast<FormField*>(&field);
    }
}

bool sameFormContents(const MemoryForm& a, const MemoryForm& b) {
    for (int id = 0; id < FieldCount; ++id)
        if (std::strcmp(a.fields[id].text, b.fields[id].text) != 0 ||
            a.fields[id].selected != b.fields[id].selected)
            return false;
    return true;
}
