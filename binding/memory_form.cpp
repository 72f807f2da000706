/*
 * Carries out the form operations over plain memory. initMemoryForm points the CharacterForm at
 * the MemoryForm's own fields and must run before any other call, since it sets the pointers the
 * walks follow and the lists' entry counts. Each of the five field operations first stamps the
 * field with the walk's cursor and a running use number, then reads or writes its text or
 * selection.
 */
#include "binding/memory_form.h"

#include <cstring>

#include "binding/record_walks.h"

namespace {

// Shared by every field of every form and never reset, so lastUse orders uses across a whole run.
unsigned useCount;

void noteUse(FormField* field) {
    field->cursorAtLastUse = fieldCursor;
    field->lastUse = ++useCount;
}

}  // namespace

void initMemoryForm(MemoryForm& memory) {
    for (int id = 0; id < FieldCount; ++id) {
        FormField& field = memory.fields[id];
        field = FormField{};
        field.selected = -1;
        field.entryCount = recordField(id).entryCount;
        memory.form.fields[id] = &field;
    }
}

void setFieldText(FormField* field, const char* text) {
    noteUse(field);
    // Only the text and its NUL: strncpy would pad every field to its full kilobyte.
    std::size_t length = strnlen(text, memoryFieldTextSize - 1);
    std::memcpy(field->text, text, length);
    field->text[length] = '\0';
}

std::size_t getFieldTextLength(FormField* field) {
    noteUse(field);
    return std::strlen(field->text);
}

void getFieldText(FormField* field, char* text, std::size_t size) {
    noteUse(field);
    if (size == 0) return;
    std::size_t length = std::strlen(field->text);
    // A field holding "12345" read with size 4 gives "123" and a NUL.
    if (length > size - 1) length = size - 1;
    std::memcpy(text, field->text, length);
    text[length] = '\0';
}

void selectFieldEntry(FormField* field, int index) {
    noteUse(field);
    // A list of 12 entries given 12 selects nothing; a text field, with 0 entries, never keeps a
    // selection.
    field->selected = index >= 0 && index < field->entryCount ? index : -1;
}

int selectedFieldEntry(FormField* field) {
    noteUse(field);
    return field->selected;
}

bool sameFormContents(const MemoryForm& a, const MemoryForm& b) {
    // The use stamps are not compared, only what a control would show.
    for (int id = 0; id < FieldCount; ++id)
        if (std::strcmp(a.fields[id].text, b.fields[id].text) != 0 ||
            a.fields[id].selected != b.fields[id].selected)
            return false;
    return true;
}
